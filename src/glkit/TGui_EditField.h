#pragma once
// TGui_EditField: a single-line text field holding plain text, a float or an
// integer, with a caret, a selection, horizontal scrolling, clipboard keys,
// input validation, clamping, number formatting and a binding to a live
// setting (liveFloatEvent or liveIntEvent). Every key is reported through
// keyPressEvent; the end of an edit (focus lost, Enter, paste) through the
// node's change event.
//
// TGui_GaugeEditField: the field inside every gauge; on losing the focus it
// hands a typed value to its gauge.
//
// GUI thread only. Clipboard and bell go through OS.

#include <string>

#include "glkit/TGui_Node.h"

class TGui_EditField : public TGui_Node {
public:
    explicit TGui_EditField(TGui_Node* parent);

    bool OnClick(int px, int py) override;
    bool OnDoubleClick(int px, int py) override;
    void OnMotion(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override;
    bool OnKeyPress(unsigned char key) override;
    bool OnSpecialKeyPress(int key) override;
    void OnDeactivate() override;
    void OnActivate() override;
    void UpdateSize() override;
    void Draw() override;

    // The text; the empty string when there is none.
    const char* GetText() const;
    float GetFloatValue() const { return floatValue; }
    int GetIntValue() const { return intValue; }
    // Replaces the text; the caret is kept inside it.
    void SetText(const char* newText, bool = false);
    void AssignText(const char* newText);
    // Rebuilds the text from the value of a number field.
    void UpdateText(bool = false);
    // Stores a value (clamped), optionally writes the live setting, and shows
    // `typed` as it is unless clamping changed the value (null: formatted).
    // A non-null empty `typed` only empties the text.
    void SetFloatValue(float value, const char* typed, bool notify);
    void SetIntValue(int value, const char* typed, bool notify);
    void SelectAllText();
    // The caret position for an x relative to the field.
    int GetPosFromX(int px);
    char GetDisplayCharFromStringIndex(int i) const;
    // The node's change event, then not modified.
    void OnChange();

    // Width of character i of the text as the field draws it (0 outside).
    int CharWidth(int i) const;

    bool hasText = false;            // false: no text at all (reads as empty)
    std::string text;
    int firstVisible = 0;            // first character shown
    float floatValue = 0;
    int intValue = 0;
    bool password = false;           // every character shown as "*"
    int decimals = 4;
    bool readOnly = false;
    int valueType = 0;               // 0 text, 1 float, 2 integer
    bool clampMin = true, clampMax = true;
    int intMinimum = -2147483647 - 1, intMaximum = 2147483647;
    float floatMinimum = -1e30f, floatMaximum = 1e30f;
    int caret = 0;                   // index of the character the caret stands before
    int minWidth = 50;               // narrowest text width automatic sizing reserves
    int selStart = -1, selEnd = -1;  // selected: selStart <= i < selEnd; -1 none
    bool modified = false;           // edited since the last change report

protected:
    bool IsActive() const;
    bool HasSelection() const { return selStart != -1 && selEnd != -1; }
};

class TGui_Gauge;

class TGui_GaugeEditField : public TGui_EditField {
public:
    // The gauge becomes the parent.
    explicit TGui_GaugeEditField(TGui_Gauge* owner);
    void OnDeactivate() override;

    TGui_Gauge* gauge = nullptr;  // the owning gauge (the parent)
};

// A small word-wrapping record nothing uses.
struct TGui_WordInfo {
    TGui_WordInfo() { Init(nullptr); }
    void Init(char* newText);

    long long word = 0;
    char* text = nullptr;
    int length = 0;
    int a = -1, b = -1;
    int c = 0, d = 0;
    int e = -1, f = -1, g = -1;
    int h = 0;
    bool flagA = false, flagB = false;
};

// Blanks skipped, an optional sign, then digits; 0 without digits; the
// result saturates at the int range.
int TGui_LeadingInteger(const char* text);
