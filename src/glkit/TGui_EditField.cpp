/*
 * Edits one line of text in response to key, mouse and layout calls. A key press builds a changed
 * copy of the text, filters it by valueType and passes it to SetFloatValue, SetIntValue or
 * SetText, which store the result and may write the live setting. UpdateSize works the other way:
 * it pulls the live setting back into the text, then picks firstVisible so that the working end of
 * the edit stays in view. Caret, selection and scroll position are all indices into text, and
 * layout, hit testing and drawing turn them into pixels through CharWidth. While a selection
 * exists the caret is its fixed end.
 */
#include "glkit/TGui_EditField.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/KZMErrors.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Theme.h"

namespace {

constexpr int kClipboardBuffer = 10000;  // the clipboard text read for a paste, terminator included
constexpr size_t kLongestText = 9999;    // a pasted text is cut to this

// A tab counts as four space cells. The cell table is indexed by codes below 128, so a higher byte
// takes entry 0 instead of reading past it.
int GlyphWidth(unsigned char c)
{
    if (c == '\t') return 4 * static_cast<int>(Font_Chars[' '][2] * FontScale);
    return Font_Chars[c < 128 ? c : 0][2];
}

}  // namespace

int TGui_LeadingInteger(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // Just one sign is consumed, so "--5" stops at the second one and gives 0.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long value = 0;
    // The sum stops at INT_MAX + 1, so a long digit string cannot overflow it. That one extra step
    // lets "-2147483648" come out exactly, while "99999999999" is held at 2147483648 and then
    // clamped to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) value = -value;
    return static_cast<int>(std::clamp(value, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

TGui_EditField::TGui_EditField(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    std::copy(KZMglutWigits_DefaultLightBackgroundColor, KZMglutWigits_DefaultLightBackgroundColor + 3,
              backgroundColor);
    std::copy(KZMglutWigits_DefaultTextColorOnLightBackground, KZMglutWigits_DefaultTextColorOnLightBackground + 3,
              textColor);
    passive = false;
    autoSize = true;
    textAlignment = 1;
    height = 20;
    TGui_Node::SetName("Edit Field", false);
}

const char* TGui_EditField::GetText() const { return hasText ? text.c_str() : KZMglutWigits_DummyString; }

// A password field measures the star it shows, not the hidden character, so that clicks and the
// caret line up with what is drawn.
int TGui_EditField::CharWidth(int i) const
{
    if (i < 0 || i >= static_cast<int>(text.size())) return 0;
    return GlyphWidth(password ? '*' : static_cast<unsigned char>(text[static_cast<size_t>(i)]));
}

char TGui_EditField::GetDisplayCharFromStringIndex(int i) const
{
    if (i < 0 || i >= static_cast<int>(text.size())) return 0;
    return password ? '*' : text[static_cast<size_t>(i)];
}

// Focus is kept by the master as a node ID, so a field without a master is never active.
bool TGui_EditField::IsActive() const
{
    const TGui_Master* master = GetMaster();
    return master && master->activeNodeID == GetID();
}

// Null drops the text altogether, while an empty string counts as having one. Selection and
// firstVisible are left alone here; UpdateSize later brings firstVisible back into range.
void TGui_EditField::SetText(const char* newText, bool)
{
    if (!newText) {
        text.clear();
        hasText = false;
        caret = 0;
        return;
    }
    text = newText;
    hasText = true;
    caret = std::min(caret, static_cast<int>(text.size()));
}

// Unlike SetText, which leaves the caret where it was if it still fits, this moves it behind the
// last character.
void TGui_EditField::AssignText(const char* newText)
{
    SetText(newText);
    caret = static_cast<int>(text.size());
}

void TGui_EditField::UpdateText(bool)
{
    if (valueType == 1) {
        std::string formatted;
        FloatToStringWithCommas(formatted, floatValue, decimals);
        if (formatted.size() > 255) formatted.resize(255);
        // A float gets its caret at the end, because inserted commas would shift the old position.
        // The integer branch keeps the caret and relies on the clamp in SetText.
        caret = static_cast<int>(formatted.size());
        SetText(formatted.c_str());
    } else if (valueType == 2) {
        char buffer[256] = {};
        snprintf(buffer, sizeof buffer, "%d", intValue);
        SetText(buffer);
    }
}

void TGui_EditField::SetFloatValue(float value, const char* typed, bool notify)
{
    if (typed && !*typed) {
        SetText("");
        return;
    }
    floatValue = value;
    if (clampMin) floatValue = std::max(floatValue, floatMinimum);
    if (clampMax) floatValue = std::min(floatValue, floatMaximum);
    // The live setting is written after clamping, so it receives the stored value and not the
    // typed one.
    if (notify && liveFloatEvent) SetLiveFloatFromEvent(floatValue);
    // Typed text survives as long as its value does, so a half-finished "1." is not reformatted
    // under the user. With a maximum of 10, typing "12" stores 10, which differs from 12, and the
    // text is rebuilt from 10.
    if (std::fabs(floatValue - value) > 1e-30f || !typed) UpdateText();
    else SetText(typed);
}

void TGui_EditField::SetIntValue(int value, const char* typed, bool notify)
{
    if (typed && !*typed) {
        SetText("");
        return;
    }
    intValue = value;
    if (clampMin) intValue = std::max(intValue, intMinimum);
    if (clampMax) intValue = std::min(intValue, intMaximum);
    if (notify && liveIntEvent) SetLiveIntFromEvent(intValue);
    if (intValue != value || !typed) UpdateText();
    else SetText(typed);
}

// The caret goes to the far end, so UpdateSize scrolls to the start of the text. OnDoubleClick
// puts it at 0 instead, which brings the tail into view.
void TGui_EditField::SelectAllText()
{
    selStart = 0;
    selEnd = static_cast<int>(text.size());
    caret = selEnd;
}

void TGui_EditField::OnChange()
{
    TGui_Node::OnChange();
    // Clearing the flag keeps OnDeactivate from reporting the same edit a second time.
    modified = false;
}

void TGui_EditField::UpdateSize()
{
    // The live setting is polled at each layout. The text is rebuilt just when the value really
    // differs; otherwise text being typed would be reformatted on each pass.
    if (liveFloatEvent) {
        float v = GetLiveFloatFromEvent(floatValue);
        if (std::fabs(floatValue - v) > 1e-30f) {
            floatValue = v;
            UpdateText();
        }
    }
    if (liveIntEvent) {
        int v = GetLiveIntFromEvent(intValue);
        if (v != intValue) {
            intValue = v;
            UpdateText();
        }
    }
    if (autoSize) {
        // Twice the padding that is subtracted below is added here, which leaves slack. With
        // marginX 2 and bevelWidth 2, a string 80 wide gives width 96, of which 88 are available.
        width = std::max(GetStringWidth(GetText()), minWidth) + 4 * (marginX + bevelWidth);
        height = 2 * (marginY + bevelWidth) + textHeight;
    }
    const int available = width - 2 * (marginX + bevelWidth);
    int target = caret;
    // With a selection, the end that moves must stay visible, not the caret. That is the last
    // selected character if the caret stands at the start, else the first one.
    if (selStart != -1) target = caret == selStart ? selEnd - 1 : selStart;
    int shown = 0;
    for (int i = firstVisible; i < target; ++i) shown += CharWidth(i);
    // The scroll position is kept while the target lies to the right of firstVisible and within
    // the available width. Otherwise the code walks back from the target for as long as characters
    // fit. With 50 pixels, characters 10 wide and target 8, indices 7 down to 3 add up to 50 and
    // index 2 exceeds it, so firstVisible becomes 3.
    if (!(shown > 0 && shown < available)) {
        firstVisible = 0;
        int sum = 0;
        for (int i = target - 1; i >= 0; --i) {
            sum += CharWidth(i);
            if (sum > available) {
                firstVisible = i + 1;
                break;
            }
        }
    }
    firstVisible = std::min(firstVisible, static_cast<int>(text.size()));
}

int TGui_EditField::GetPosFromX(int px)
{
    const int L = marginX + bevelWidth;
    const int length = static_cast<int>(text.size());
    if (px > L) {
        // Adding the width of the scrolled-off characters turns the click into a position in the
        // whole text. With L 4, characters 10 wide, firstVisible 2 and px 17, X is 37 and falls in
        // character 3, which spans 34 to 44.
        int X = px;
        for (int i = 0; i < firstVisible; ++i) X += CharWidth(i);
        int edge = L;
        for (int j = 0; j < length; ++j) {
            int w = CharWidth(j);
            if (edge <= X && X < edge + w) return j;
            edge += w;
        }
        return length;
    }
    // At or left of the text edge the search runs backwards from firstVisible, so dragging out of
    // the field reaches hidden characters. With firstVisible 5 and characters 10 wide, px -5 gives
    // 5 and px -15 gives 4.
    int s = 0;
    for (int j = firstVisible; j >= 0; --j) {
        s -= CharWidth(j);
        if (px > s) return j;
    }
    return 0;
}

void TGui_EditField::Draw()
{
    if (!parent) KZMThrowException("Parent is NULL in TGui_EditField::Draw()");
    TGui_Painter& painter = TGui_GetPainter();
    const int top = (height - textHeight - textRaise) / 2;
    float surface[3] = {backgroundColor[0], backgroundColor[1], backgroundColor[2]};
    if (readOnly)
        for (float& c : surface) c *= 0.7f;
    DrawBeveledSurface(0, 0, width, height, true, surface, nullptr);
    SetColor(textColor);
    const bool active = IsActive();
    const int length = static_cast<int>(text.size());
    if (length > 0) {
        // The text may have become shorter since the last UpdateSize, so the start index is
        // clamped again before use.
        const int first = std::clamp(firstVisible, 0, length - 1);
        float penX = static_cast<float>(marginX);
        for (int i = first; i < length; ++i) {
            // The colour is set anew for each character because a selected one leaves it white.
            if (IsEnabled()) SetColor(textColor);
            else SetColor(0.5f, 0.5f, 0.5f);
            const unsigned char c = static_cast<unsigned char>(GetDisplayCharFromStringIndex(i));
            const int w = CharWidth(i);
            if (!readOnly && active && selStart <= i && i < selEnd && IsEnabled()) {
                // The highlight must be drawn before the glyph, or it would cover it.
                SetColor(0, 0, 0.7f);
                const float glyphHeight = static_cast<float>(static_cast<int>(Font_Chars[c < 128 ? c : 0][3] * FontScale));
                painter.Begin(TGui_Primitive::Quads);
                painter.Vertex(penX, static_cast<float>(top - 1));
                painter.Vertex(penX + w, static_cast<float>(top - 1));
                painter.Vertex(penX + w, top + glyphHeight);
                painter.Vertex(penX, top + glyphHeight);
                painter.End();
                SetColor(1, 1, 1);
            }
            // Characters are drawn one by one so that the pen advances by CharWidth, the same
            // measure that places the caret.
            const char one[2] = {static_cast<char>(c), 0};
            KZM_glFontDrawText(one, penX, static_cast<float>(top), 0);
            penX = static_cast<float>(static_cast<int>(penX + w));
        }
    }
    if (!readOnly && active && !HasSelection()) {
        int cx = marginX;
        for (int i = firstVisible; i < caret; ++i) cx += CharWidth(i);
        SetColor(0, 0, 0);
        painter.Begin(TGui_Primitive::Lines);
        // The half-pixel offset puts the line on pixel centres, so it stays one column wide.
        painter.Vertex(cx + 0.5f, 0.5f);
        painter.Vertex(cx + 0.5f, height + 0.5f);
        painter.End();
    }
}

void TGui_EditField::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (readOnly || button != TGui_LeftButton || state != TGui_ButtonDown) return;
    if (!IsActive())
        if (TGui_Master* master = GetMaster()) master->SetActiveNode(this);
    selStart = selEnd = -1;
    // The pressed position becomes the anchor that OnMotion measures a drag from, so it has to be
    // set after the old selection is dropped.
    caret = GetPosFromX(px);
}

void TGui_EditField::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    if (readOnly) return;
    // The caret does not move during a drag. With the caret at 5 and the pointer over 2,
    // characters 2 to 4 are selected; returning to 5 clears the selection.
    int p = GetPosFromX(px);
    if (p == caret) {
        selStart = selEnd = -1;
    } else {
        selStart = std::min(p, caret);
        selEnd = std::max(p, caret);
    }
}

bool TGui_EditField::OnDoubleClick(int px, int py)
{
    TGui_Node::OnDoubleClick(px, py);
    selStart = 0;
    selEnd = static_cast<int>(text.size());
    caret = 0;
    return true;
}

bool TGui_EditField::OnClick(int px, int py)
{
    TGui_Node::OnClick(px, py);
    return true;
}

void TGui_EditField::OnActivate() { Flash(false); }

void TGui_EditField::OnDeactivate()
{
    TGui_Node::OnDeactivate();
    // Enter and paste report their change at once and clear the flag, so losing the focus
    // afterwards sends nothing more.
    if (modified) {
        TGui_Node::OnChange();
        modified = false;
    }
}

bool TGui_EditField::OnSpecialKeyPress(int key)
{
    if (readOnly) return false;
    const TGui_Master* master = GetMaster();
    const int M = master ? master->modifiers : 0;
    const int N = static_cast<int>(text.size());
    // Shift has to be the sole modifier; together with Ctrl the arrows act as they do without it.
    const bool shift = M == TGui_ShiftMask;
    switch (key) {
    case TGui_KeyEnd: caret = N; return true;
    case TGui_KeyHome: caret = 0; return true;
    case TGui_KeyLeft:
        if (!shift) {
            caret = std::max(caret - 1, 0);
        } else if (!HasSelection()) {
            if (caret > 0) {
                selStart = caret - 1;
                selEnd = caret;
            }
        } else if (selStart < caret && selStart > 0) {
            --selStart;
            selEnd = caret;
        } else if (selEnd > caret) {
            if (--selEnd <= caret) selStart = selEnd = -1;
        }
        return true;
    case TGui_KeyRight:
        if (!shift) {
            caret = std::min(caret + 1, N);
        } else if (!HasSelection()) {
            if (caret < N) {
                selStart = caret;
                selEnd = caret + 1;
            }
        } else if (selEnd > caret) {
            if (selEnd < N) {
                selStart = caret;
                ++selEnd;
            }
        } else if (selStart < caret) {
            if (++selStart >= caret) selStart = selEnd = -1;
        }
        return true;
    default: return false;
    }
}

bool TGui_EditField::OnKeyPress(unsigned char key)
{
    // The key event's own modifier state decides; without a root, OS's.
    const TGui_Master* master = GetMaster();
    if (master ? master->altHeld : OS.IsAltHeld()) return false;
    if (readOnly) return true;
    // Tab and Escape are returned as unhandled, before the edit flag is set or an event is sent.
    if (key == 9 || key == 27) return false;
    modified = true;
    if (keyPressEvent) {
        // The event carries the key code and is pushed before validation, so listeners also hear
        // of keys the field then refuses.
        keyPressEvent->intParams[0] = key;
        keyPressEvent->SetDispatcher(this);
        KZMEvents_PushEvent(std::make_unique<KZMEvent>(keyPressEvent.get()));
    }
    if (key == 13) {
        // The null text forces formatting. With intMinimum 10, a typed "5" has so far just been
        // shown; Enter clamps it to 10 and displays "10".
        if (valueType == 2) SetIntValue(TGui_LeadingInteger(GetText()), nullptr, true);
        if (IsActive())
            if (TGui_Master* root = GetMaster()) root->SetActiveNode(nullptr);
        TGui_Node::OnChange();
        modified = false;
        return true;
    }
    const int length = static_cast<int>(text.size());
    // The half-open selection becomes an inclusive range clamped to the present text, so 2 to 5
    // gives a = 2 and b = 4. Empty text yields -1 for both, which means no selection.
    int a = std::clamp(selStart, -1, length - 1);
    int b = std::clamp(selEnd - 1, -1, length - 1);
    const bool selection = a >= 0 && b >= 0 && b >= a;
    // Without a selection, a is the place where a paste goes in.
    if (!selection) a = b = caret;
    const int M = master ? master->modifiers : 0;
    const bool ctrlOnly = M == TGui_CtrlMask;
    if (ctrlOnly && (key == 'V' || key == 'v')) {
        std::vector<char> clip(kClipboardBuffer, 0);
        if (!OS.GetClipboardText(clip.data(), kClipboardBuffer)) return false;
        std::string pasted = clip.data();
        // With "cd" selected in "abcdef", a is 2 and b is 3, so pasting "X" gives "abXef" and puts
        // the caret at 3.
        std::string before = text.substr(0, static_cast<size_t>(a));
        std::string after = text.substr(static_cast<size_t>(selection ? b + 1 : caret));
        std::string result = before + pasted + after;
        // The limit applies to the joined text, not just to the pasted part. The caret computed
        // next may then lie past the end, and SetText pulls it back.
        if (result.size() > kLongestText) result.resize(kLongestText);
        caret = a + static_cast<int>(pasted.size());
        selStart = selEnd = -1;
        if (valueType == 1) {
            float number = 0;
            if (!StringToFloatWithCommas(number, result.c_str())) number = 0;
            SetFloatValue(number, result.c_str(), true);
        } else if (valueType == 2) {
            int n = TGui_LeadingInteger(result.c_str());
            if (intMinimum <= n && n <= intMaximum) SetIntValue(n, result.c_str(), true);
            else SetText(result.c_str());
        } else {
            SetText(result.c_str());
        }
        // A number field goes back to showing its stored value. Pasting an integer outside the
        // limits therefore restores the former number, while plain text is not affected.
        UpdateText();
        TGui_Node::OnChange();
        modified = false;
        return true;
    }
    if (ctrlOnly && (key == 'C' || key == 'c' || key == 'X' || key == 'x')) {
        if (!selection) return false;
        std::string copied = text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1));
        if (!OS.SetClipboardText(copied.c_str())) return false;
        if (key == 'C' || key == 'c') return true;
        // A cut carries on as key 0: the code below erases the selection, the filters let 0 pass,
        // and nothing is inserted. It gets here after the clipboard has accepted the text, so a
        // failed copy deletes nothing.
        key = 0;
    }
    // Changes are made to a copy, so a refused key can return with text and caret as they were.
    std::string edited = text;
    int newCaret = caret;
    bool deleting = false;
    if (selection) {
        edited.erase(static_cast<size_t>(a), static_cast<size_t>(b - a + 1));
        newCaret = a;
        selStart = selEnd = -1;
        // Backspace and Delete are finished once the selection is gone; another key goes on to be
        // inserted in its place.
        deleting = key == 8 || key == 127;
    } else if (key == 8 || key == 127) {
        deleting = true;
        if (key == 8) {
            if (newCaret == 0) {
                OS.Beep();
                return true;
            }
            edited.erase(static_cast<size_t>(newCaret - 1), 1);
            --newCaret;
        } else {
            if (newCaret >= static_cast<int>(edited.size())) {
                OS.Beep();
                return true;
            }
            edited.erase(static_cast<size_t>(newCaret), 1);
        }
    }
    if (!deleting) {
        const bool digit = key >= '0' && key <= '9';
        if (valueType == 1) {
            const bool sign = key == '-' || key == '+';
            if (!(digit || sign || key == '.' || key == ',' || key == 'K' || key == 'k' || key == 'M' || key == 'm' ||
                  key == 0)) {
                OS.Beep();
                return true;
            }
            // The sign test sees the text after the selection was erased, so "-" can replace a
            // selected "+5".
            if (sign && (newCaret != 0 || (!edited.empty() && (edited[0] == '+' || edited[0] == '-')))) return true;
            if (key == '.' && edited.find('.') != std::string::npos) return true;
        } else if (valueType == 2) {
            const bool sign = key == '-' || key == '+';
            if (!(digit || sign || key == 0)) {
                OS.Beep();
                return true;
            }
            if (sign && !edited.empty()) return true;
        }
        if (key != 0) {
            edited.insert(static_cast<size_t>(newCaret), 1, static_cast<char>(key));
            ++newCaret;
        }
    }
    const int oldCaret = caret;
    // The caret is moved before the setters run, because they clamp it to the new text or, after
    // reformatting a float, put it at the end.
    caret = newCaret;
    if (valueType == 1) {
        float number = 0;
        if (!StringToFloatWithCommas(number, edited.c_str())) {
            caret = oldCaret;  // nothing readable: the text and caret stay
        } else {
            // A number outside the limits is displayed but not stored, so that it can be typed in
            // steps. With a minimum of 10, "2" is just shown and "25" is then stored.
            if (floatMinimum - 1e-30f < number && number < floatMaximum + 1e-30f)
                SetFloatValue(number, edited.c_str(), true);
            else SetText(edited.c_str());
        }
    } else if (valueType == 2) {
        // A lone "-" reads as 0 and stays visible as typed. Emptied text also reads as 0, but
        // SetIntValue then returns before storing, so intValue keeps its last number.
        int n = TGui_LeadingInteger(edited.c_str());
        if (intMinimum <= n && n <= intMaximum) SetIntValue(n, edited.c_str(), true);
        else SetText(edited.c_str());
    } else {
        SetText(edited.c_str());
    }
    // Scrolling is brought up to date at once, since the caret may have left the visible part.
    UpdateSize();
    return true;
}

TGui_GaugeEditField::TGui_GaugeEditField(TGui_Gauge* owner) : TGui_EditField(owner), gauge(owner)
{
    valueType = 1;
    floatMinimum = -1e30f;
    floatMaximum = 1e30f;
}

// The gauge has to be served before the base call, which clears modified. The value is set first,
// so the change and release events go out when the gauge already has it.
void TGui_GaugeEditField::OnDeactivate()
{
    if (gauge && modified) {
        gauge->SetValue(floatValue, true);
        gauge->OnChange();
        if (gauge->releaseEvent) {
            gauge->releaseEvent->SetDispatcher(gauge);
            KZMEvents_PushEvent(std::make_unique<KZMEvent>(gauge->releaseEvent.get()));
        }
    }
    TGui_EditField::OnDeactivate();
}

// The record keeps the pointer and not a copy, so the buffer must outlive it.
void TGui_WordInfo::Init(char* newText)
{
    word = 0;
    text = newText;
    if (newText) length = static_cast<int>(strlen(newText));
    a = b = -1;
    c = d = 0;
    e = f = g = -1;
    h = 0;
    flagA = flagB = false;
}
