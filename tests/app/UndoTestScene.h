#pragma once
// Stand-ins for the selection and morph managers' side of the undo journal
// (TVX_UndoServices.h), so that the journal's handling of selection, morph
// and morph-strength records can be tested before the scene's selections and
// morphs exist: each object has a weight array, morphs of delta arrays and
// unions with strengths, held here by object id.
//
// Header only (the test program builds its *_test.cpp files alone).

#include <map>
#include <memory>
#include <vector>

#include "AppTestScene.h"
#include "app/TVX_UndoServices.h"

// A copy of an object's weights.
class TestSelectionPayload : public virtual TVX_Thingy {
public:
    size_t GetApproximateSize() const override { return weights.size() * 4; }
    std::vector<float> weights;
    bool compressed = false;
    int releases = 0;
};

class TestSelectionManager : public virtual TVX_Manager, public TVX_SelectionUndo {
public:
    TVX_Thingy* CreateSelectionPayload(TVX_Thingy* object) override
    {
        auto* payload = new TestSelectionPayload;
        payload->weights = weights[object->GetID()];
        return payload;
    }
    void ApplySelectionPayload(TVX_Thingy* object, TVX_Thingy* payload) override
    {
        weights[object->GetID()] = dynamic_cast<TestSelectionPayload*>(payload)->weights;
    }
    void AfterFullSelection() override { ++afterFullSelection; }
    bool IsPayloadCompressed(TVX_Thingy* payload) override { return dynamic_cast<TestSelectionPayload*>(payload)->compressed; }
    void CompressPayload(TVX_Thingy* payload) override { dynamic_cast<TestSelectionPayload*>(payload)->compressed = true; }
    void ReleasePayload(TVX_Thingy* payload) override { ++dynamic_cast<TestSelectionPayload*>(payload)->releases; }

    std::map<uint32_t, std::vector<float>> weights;  // by object id
    int afterFullSelection = 0;
};

class TestMorph : public virtual TVX_Thingy {
public:
    std::vector<float> deltas;
};

// A copy of a morph that remembers which morph it was copied from.
class TestMorphPayload : public virtual TVX_Thingy {
public:
    size_t GetApproximateSize() const override { return deltas.size() * 4; }
    uint32_t source = 0;
    std::vector<float> deltas;
};

class TestMorphManager : public virtual TVX_Manager, public TVX_MorphUndo {
public:
    TestMorph* AddMorph(TVX_Thingy* object, size_t size)
    {
        morphs.push_back(std::make_unique<TestMorph>());
        morphs.back()->deltas.assign(size, 0.0f);
        owner[morphs.back()->GetID()] = object->GetID();
        if (!current[object->GetID()]) current[object->GetID()] = morphs.back()->GetID();
        return morphs.back().get();
    }
    TVX_Thingy* AddUnion(float strength)
    {
        unions.push_back(std::make_unique<TVX_Thingy>());
        strengths[unions.back()->GetID()] = strength;
        return unions.back().get();
    }
    TestMorph* Current(TVX_Thingy* object) { return GetThingyFromID<TestMorph>(current[object->GetID()]); }

    TVX_Thingy* CreateMorphPayload(TVX_Thingy* object) override
    {
        TestMorph* morph = Current(object);
        if (!morph) return nullptr;
        auto* payload = new TestMorphPayload;
        payload->source = morph->GetID();
        payload->deltas = morph->deltas;
        return payload;
    }
    TVX_Thingy* GetCurrentMorph(TVX_Thingy* object) override { return Current(object); }
    void SetCurrentMorph(TVX_Thingy* object, TVX_Thingy* morph) override
    {
        current[object->GetID()] = morph ? morph->GetID() : 0;
    }
    TVX_Thingy* GetPayloadSource(TVX_Thingy* payload) override
    {
        return GetThingyFromID<TestMorph>(dynamic_cast<TestMorphPayload*>(payload)->source);
    }
    void ApplyMorphPayload(TVX_Thingy* object, TVX_Thingy* payload) override
    {
        auto* saved = dynamic_cast<TestMorphPayload*>(payload);
        auto* source = GetThingyFromID<TestMorph>(saved->source);
        source->deltas = saved->deltas;
        SetCurrentMorph(object, source);
    }
    std::vector<TVX_MorphStrengthUndoNode> GetUnionStrengths() override
    {
        std::vector<TVX_MorphStrengthUndoNode> list;
        for (const auto& each : unions) list.push_back({strengths[each->GetID()], each->GetID()});
        return list;
    }
    bool SetUnionStrength(uint32_t id, float strength) override
    {
        if (!strengths.count(id)) return false;
        strengths[id] = strength;
        return true;
    }

    std::vector<std::unique_ptr<TestMorph>> morphs;
    std::map<uint32_t, uint32_t> owner;    // morph id -> object id
    std::map<uint32_t, uint32_t> current;  // object id -> morph id
    std::vector<std::unique_ptr<TVX_Thingy>> unions;
    std::map<uint32_t, float> strengths;   // union id -> strength
};

// The application fixture with the two stand-ins in their slots.
class UndoFixture {
public:
    UndoFixture() : registered(Register()), app() {}
    TestSelectionManager* Selections() const
    {
        return dynamic_cast<TestSelectionManager*>(app.Hub()->Manager(TVX_ManagerSlot::Selection));
    }
    TestMorphManager* Morphs() const { return dynamic_cast<TestMorphManager*>(app.Hub()->Manager(TVX_ManagerSlot::Morph)); }

private:
    static bool Register()
    {
        TVX_RegisterManagerFactory(TVX_ManagerSlot::Selection, TVX_MakeManager<TestSelectionManager>);
        TVX_RegisterManagerFactory(TVX_ManagerSlot::Morph, TVX_MakeManager<TestMorphManager>);
        return true;
    }
    bool registered;

public:
    AppFixture app;
};
