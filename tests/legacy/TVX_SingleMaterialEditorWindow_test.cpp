// The material editor's channel table and the manager node's variant of it,
// for one material of a grid object with a material map of its own.
#include <memory>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_ManagerNode.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "mesh/TKZMMaterial.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

class MaterialTableTest : public LegacyAppTest {
protected:
    void SetUp() override
    {
        LegacyAppTest::SetUp();
        object = AddGridObject(1, 1);
        mesh = object->GetMesh();
        material = new TKZMMaterial();
        material->SetName("%s", "Skin");
        mesh->materials->AddItem(material);
        auto* map = new TKZMMaterialMap();
        map->SetName("%s", "Freckles");
        map->SetMapSource(4321);
        mesh->AddMaterialMap(map);
    }
    // Per row: its texts, then per drop-down "<caption>/<drag text>/<map id>" of each entry.
    static std::vector<std::string> Describe(TGui_Node* row)
    {
        std::vector<std::string> parts;
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling) {
            auto* text = dynamic_cast<TGui_Text*>(child);
            if (text && *text->GetName()) parts.push_back(text->GetName());
            if (auto* box = dynamic_cast<TGui_DropDownBox*>(child))
                for (TGui_Node* node = box->GetMenu()->firstChild; node; node = node->nextSibling)
                    if (auto* entry = dynamic_cast<TGui_MenuText*>(node))
                        parts.push_back(std::string(entry->GetName()) + "/" + entry->dragDropText + "/" +
                                        std::to_string(entry->clickEvent->idParams[3]));
        }
        return parts;
    }

    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TKZMMaterial* material = nullptr;  // the mesh's
};

TEST_F(MaterialTableTest, TheManagerNodesTableOffersTheMeshsOwnMaps)
{
    auto* node = new TVX_ManagerNode(root.get());
    node->AddMaterialProperties(material, object, 1);
    std::vector<TVX_ManagerListItem*> rows;
    for (TGui_Node* child = node->listNode->firstChild; child; child = child->nextSibling)
        rows.push_back(dynamic_cast<TVX_ManagerListItem*>(child));
    // The header and the six shown channels of a new material (not Glossy).
    ASSERT_EQ(7u, rows.size());
    for (TVX_ManagerListItem* row : rows) {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(5, row->depth);
        EXPECT_EQ(20, row->height);
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            EXPECT_EQ(nullptr, dynamic_cast<TGui_TreeGuideNode*>(child)) << "a guide in a table row";
    }
    EXPECT_EQ((std::vector<std::string>{"[b]Channel[/b]", "[b]Color[/b]", "[b]Map[/b]", "[b]Strength[/b]"}),
              Describe(rows[0]));
    EXPECT_EQ((std::vector<std::string>{"Color", "<NONE>/Map -1/0", "Freckles/Map 4321/4321"}), Describe(rows[1]));

    // The editor's own table: the "Offset" heading, and the map manager's maps (none here).
    auto* editor = new TVX_SingleMaterialEditorWindow(root.get());
    editor->AddMaterialProperties(material, object);
    std::vector<TGui_Node*> editorRows;
    for (TGui_Node* child = editor->firstChild; child; child = child->nextSibling) editorRows.push_back(child);
    ASSERT_EQ(7u, editorRows.size());
    EXPECT_EQ((std::vector<std::string>{"[b]Channel[/b]", "[b]Color[/b]", "[b]Map[/b]", "[b]Strength[/b]", "Offset"}),
              Describe(editorRows[0]));
    EXPECT_EQ((std::vector<std::string>{"Color", "<NONE>/Map 0/0"}), Describe(editorRows[1]));
}

}  // namespace
