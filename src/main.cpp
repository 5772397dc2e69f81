// Toolkit entry point: the program's application object starts the
// composition root (TVX_CompositionRoot.h) once the toolkit runs.
#include <wx/app.h>

#include "TVX_CompositionRoot.h"
#include "window/TVX_WX_App.h"

namespace {

class Program final : public TVX::GUI::TVX_WX_App {
public:
    Program() { TVX_AssignStartModules(TVX_StartProgram); }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(Program);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
