// The manager tree of the running program lists the preset and hotkey
// sections from the program's own managers, so that the hotkey panel and the
// preset panels can be reached by selecting their rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/presets/TVX_PresetManager.h"

namespace {

using TVX::GUI::GetManagerTreeSectionGroup;
using TVX::GUI::ManagerTreeSection;

class ProgramManagerTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
    }
    ProgramSession& session = ProgramSession::Get();
};

TEST_F(ProgramManagerTree, ThePresetAndHotkeySectionsComeFromTheProgramsManagers)
{
    TVX_WorkerManager* hub = TVX_Hub();
    ASSERT_NE(hub, nullptr);
    TVX_PresetManager* presets = hub->PresetManager();
    TVX_HotkeyManager* hotkeys = hub->HotkeyManager();
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(GetManagerTreeSectionGroup(ManagerTreeSection::BrushTilePresets), presets->BrushTilePresets());
    EXPECT_EQ(GetManagerTreeSectionGroup(ManagerTreeSection::ViewportPresets), presets->ViewportPresets());
    EXPECT_EQ(GetManagerTreeSectionGroup(ManagerTreeSection::ToolPresets), presets->ToolPresets());

    // The hotkey section is the hotkey manager's tree, filled as it is asked
    // for: the editable and the reserved hotkeys, each in its own folder.
    TVX_TreeGroup* section = GetManagerTreeSectionGroup(ManagerTreeSection::Hotkeys);
    ASSERT_EQ(section, hotkeys->GetManagerGroup());
    std::vector<std::string> folders;
    size_t reservedRecords = 0, listedReserved = 0;
    for (TVX_TreeGroup* folder = section->GetChild(); folder; folder = folder->GetNext()) {
        folders.push_back(folder->GetName());
        for (TVX_Thingy* item : folder->Items().items) {
            auto* hotkey = dynamic_cast<HotkeyInfo*>(item);
            ASSERT_NE(hotkey, nullptr);
            EXPECT_EQ(hotkey->reserved, folders.back() == "Reserved") << hotkey->keyText;
            listedReserved += hotkey->reserved;
        }
    }
    EXPECT_EQ(folders, (std::vector<std::string>{"User Editable", "Reserved"}));
    for (const auto& [key, record] : hotkeys->Table())
        reservedRecords += record && record->reserved && record->eventCommand != "DummyEvent";
    EXPECT_GT(reservedRecords, 0u);
    EXPECT_EQ(listedReserved, reservedRecords);
}

}  // namespace
