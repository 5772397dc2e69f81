#pragma once
// The import/export tests' scene: the application fixture of the core's
// tests with the import/export manager in its slot, a scene built through
// the managers (objects, morphs, selections, display groups, materials with
// maps, paint layers) and a digest of that scene read from the scene's own
// classes, never from the project writer, so a round trip can be compared
// with what was there.

#include <functional>
#include <string>

#include "app/AppTestScene.h"
#include "io/TVX_IOManager.h"

class TKZMMaterialMapSource;

// Registers the manager before the fixture builds the application.
struct IOManagerRegistration {
    IOManagerRegistration() { TVX_InstallIOManager(); }
};

class ProjectFixture : private IOManagerRegistration, public AppFixture {
public:
    // The stand-in viewports numbered and named as the viewport manager does.
    ProjectFixture();
    TVX_IOManager* IO() const { return Hub()->IOManager(); }
};

// A text that changes when anything the project holds changes: objects
// (names, positions, texture vertices, polygons, materials and what their
// channels are bound to), morphs, selections, display groups, maps (pixels,
// masks, folders) and paint layers.
std::string SceneDigest();

// The grid object "Grid" (4 x 3 quads) with two morphs, a selection, display
// group 1 holding its first polygons, a material whose colour channel shows
// a 16 x 8 map with two paint layers, and a second map in a folder of the
// map tree bound to the bump channel; then set up as an import leaves it.
void BuildSmallScene(ProjectFixture& fixture);

class TempFolder;

// Builds a state in a new application (`build`), then: the interface
// refresh an import's click ends with, a save, the file opened in another
// new application, which must show the same SceneDigest, and a second save,
// which must write the same bytes.
void ExpectProjectRoundTrip(const std::function<void(ProjectFixture&, TempFolder&)>& build);

// The file's bytes ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
