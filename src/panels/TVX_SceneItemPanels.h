#pragma once
// The item panels of objects, morphs and polygon groups, shown in the
// action panel (mode 2) when the first item highlighted in the manager tree
// is one of them or a folder of their tree. Each shows the item's heading
// and values and then its section's commands. The panels hold no state:
// every control runs a named command or a float handler, which acts on all
// highlighted items; the panel shows new values after its next rebuild.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

// The window flags of the morph panel's strength, minimum and maximum
// spinners, by which the minimum and maximum commands find them.
inline constexpr const char* kMorphStrengthSpinnerFlag = "MORPH_STRENGTH_SPINNER";
inline constexpr const char* kMorphMinimumSpinnerFlag = "MORPH_MINIMUM_SPINNER";
inline constexpr const char* kMorphMaximumSpinnerFlag = "MORPH_MAXIMUM_SPINNER";

// An object's counts, display flags and symmetry settings (the symmetry
// controls only enabled while the object's symmetry is). Files dropped on
// the panel go where files dropped on a viewport go.
class ObjectPanel : public BaseWindowUtilitiesPanel {
public:
    explicit ObjectPanel(wxWindow* parent);
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
};

// A morph union's strength (limited to its own range) and that range, with
// a bold "Read Only" when one of its morphs is read-only.
class MorphPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
};

class GroupPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
};

// The strength spinner of every shown morph panel takes the new lower
// (`minimum`) or upper limit, percent; the strength shown is left as it
// is. The other limit's spinner takes it as its bound, so the minimum can
// never be typed above the maximum nor the maximum below the minimum. The
// front end's SetMorphStrengthSpinnerLimit.
void SetMorphStrengthSpinnerLimit(bool minimum, float limit);

}  // namespace TVX::GUI
