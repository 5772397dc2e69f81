#pragma once
// The application fixture for the undo journal's tests, with the scene's
// own selection and morph managers behind the journal's selection, morph and
// morph-strength records.

#include "AppTestScene.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoServices.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"

class UndoFixture {
public:
    TVX_SelectionManager* Selections() const { return app.Hub()->SelectionManager(); }
    TVX_MorphManager* Morphs() const { return app.Hub()->MorphManager(); }

    // A union of `strength` at the top of the union tree holding `morphs`.
    TVX_MorphUnion* AddUnion(const char* name, float strength, std::initializer_list<TVX_Morph*> morphs = {})
    {
        auto* morphUnion = new TVX_MorphUnion();
        morphUnion->SetName("%s", name);
        morphUnion->strength = strength;
        for (TVX_Morph* morph : morphs) morphUnion->AddItem(morph);
        Morphs()->GetMorphUnions()->AddItem(morphUnion);
        morphUnion->CopyParametersToAllItems();
        return morphUnion;
    }

    AppFixture app;
};
