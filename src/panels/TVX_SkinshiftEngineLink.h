#pragma once
// The Skinshift wizard's calls into the texture transfer engine and its
// configurations, gathered in one interface: the wizard asks these and
// nothing else of the transfer floor. The wizard's own link answers with the
// transfer floor's master configuration and engine; another link (a test's)
// can stand in for them.
//
// Threads: the GUI thread.

#include <functional>
#include <memory>
#include <string>

class TVX_Mesh;

namespace TVX::GUI {

// One client-mode run, as the wizard's pages set it up.
struct SkinshiftTransferRequest {
    TVX_Mesh* sourceMesh = nullptr;  // not owned; the imported source character
    TVX_Mesh* destMesh = nullptr;    // not owned; the imported destination character
    std::string outputFolder;        // an existing folder
    std::string prefix;              // begins every output file name
    std::string imageFormat;         // "PNG" or "JPG"
    int resolution = 0;              // 0 to 2: a quarter, a half, the configured size
    // The progress display: the percentage done; false once the user cancelled.
    std::function<bool(int percent)> progress;
};

// What the run left behind.
struct SkinshiftTransferResult {
    bool cancelled = false;  // the progress display was cancelled, or an overwrite declined
    int status = 0;          // the engine's status code, 0 for no error (the engine showed its own box)
    int mapsWritten = 0;     // image files written into the output folder
    bool matWritten = false; // the MAT pose file that applies them was written
};

class SkinshiftEngineLink {
public:
    virtual ~SkinshiftEngineLink() = default;
    // Reads the list of configurations (the per-user SkinshiftData folder
    // and the installation's), replacing the one read before.
    virtual void LoadConfigurations() = 0;
    // Whether some configuration has this figure as its source / destination.
    virtual bool IsSourceObjectValid(const std::string& figure) = 0;
    virtual bool IsDestObjectValid(const std::string& figure) = 0;
    // Makes the first configuration that pairs the two figures the current
    // one; false when none does.
    virtual bool SelectCurrentConfiguration(const std::string& sourceFigure, const std::string& destFigure) = 0;
    // Whether the engine prints its timing lines (the wizard then leaves the
    // status line on during a run); the engine's default is quiet.
    virtual bool Verbose() { return false; }
    // Runs the engine once in client mode with the current configuration.
    virtual SkinshiftTransferResult Transfer(const SkinshiftTransferRequest& request) = 0;
};

// Installs a link in place of the transfer engine's (null restores the
// engine's). The link is owned here.
void SetSkinshiftEngineLink(std::unique_ptr<SkinshiftEngineLink> link);
// The link in use; never null.
SkinshiftEngineLink* GetSkinshiftEngineLink();

}  // namespace TVX::GUI
