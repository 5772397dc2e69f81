// The main window's layer box with the application's real map manager: it
// lists the current map's paint layers top layer first, shows the current
// one, and a row chosen in it makes that layer current.
#include <gtest/gtest.h>

#include "PanelsToolkit.h"
#include "render/TVX_ViewportManager.h"
#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "scene/TVX_MapLayer.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

class LayerBox : public MenuFrameTest {
protected:
    void SetUp() override
    {
        MenuFrameTest::SetUp();
        TVX_App().SetStarted(true);
        group = App->GetWorkerManager()->MapManager()->GetMapLayerGroup();
        ASSERT_NE(group, nullptr);
        group->Empty();
        box = app->mainWindow->layersComboBox;
    }
    void TearDown() override
    {
        TVX_App().SetStarted(false);
        MenuFrameTest::TearDown();
    }
    TVX_MapLayer* AddLayer(const char* name)
    {
        auto* layer = dynamic_cast<TVX_MapLayer*>(group->CreateNewLayer());
        layer->SetName("%s", name);
        return layer;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (unsigned i = 0; i < box->GetCount(); ++i) rows.push_back(box->GetString(i).utf8_string());
        return rows;
    }

    TVX_MapLayerGroup* group = nullptr;
    TVX::GUI::TVXwxComboBox* box = nullptr;
};

TEST_F(LayerBox, ListsTheLayersTopFirstAndShowsTheCurrentOne)
{
    app->mainWindow->UpdateLayerComboBox();
    EXPECT_EQ(Rows(), std::vector<std::string>{"( empty )"}) << "no layers";
    EXPECT_EQ(box->GetValue().utf8_string(), "( empty )");

    AddLayer("Background");
    TVX_MapLayer* shading = AddLayer("Shading");
    TVX_MapLayer* details = AddLayer("Details");
    shading->Lock();
    details->Hide();
    group->SetCurrentLayer(shading);
    app->mainWindow->UpdateLayerComboBox();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Details (hidden)", "Shading (locked)", "Background"}));
    EXPECT_EQ(box->GetValue().utf8_string(), "Shading (locked)");
}

// The popup's rows run top layer first, so the first row is the last layer
// of the list; the chosen layer becomes current and the box follows it.
TEST_F(LayerBox, ChoosingARowMakesItsLayerCurrent)
{
    TVX_MapLayer* background = AddLayer("Background");
    AddLayer("Shading");
    TVX_MapLayer* details = AddLayer("Details");
    group->SetCurrentLayer(background);
    app->mainWindow->UpdateLayerComboBox();

    box->RebuildItemMap();
    box->ChooseEntry(2);  // the first row
    EXPECT_EQ(group->GetCurrentLayerID(), details->GetID());
    EXPECT_EQ(box->GetValue().utf8_string(), "Details");

    box->RebuildItemMap();
    box->ChooseEntry(4);  // the third row
    EXPECT_EQ(group->GetCurrentLayerID(), background->GetID());
    EXPECT_EQ(box->GetValue().utf8_string(), "Background");
}

}  // namespace
