// The OpenGL main window's message window, hints, pending messages and splash.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "core/TVX_Version.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

// While this is true, DoPrintMessage flashes the target whenever it rewrites the top line instead
// of adding a new one.
bool DoFlashOnRepeatMessage = true;
std::mutex MessageMutex;

namespace {

// Goes in front of prepended text and is stripped again before the top line is compared with new
// text. Both steps must use this same constant, or a repeated message would no longer match the
// line it should update.
constexpr const char* kRepeatPrefix = "[b]>[/b] ";
// Counts child nodes, which are wrapped rows and not whole messages: a message wrapped to three
// rows uses three of the 40.
constexpr int kMessageLineLimit = 40;
constexpr int kTextMessagesTitle = 869;
constexpr int kTextMessagesHint = 870;
constexpr int kTextMessageListHint = 68;
constexpr int kTextHintAreaHint = 176;
constexpr int kCommandHideSplash = 12024;

// The line is made without a parent, so the caller owns it until it links it. That lets
// DoPrintMessage colour all the rows first and then choose which end of the target they go to.
TGui_Text* MakeLine(TGui_Node* target, const std::string& text)
{
    auto* line = new TGui_Text(nullptr);
    line->SetName(text.c_str(), false);
    std::copy(target->textColor, target->textColor + 3, line->textColor);
    return line;
}

}  // namespace

void TVX_MainWindow::SetupMessageWindow()
{
    messageWindow = AddWindow(Lang.GetText(kTextMessagesTitle), width, 130);
    if (messageWindow->titleBar) messageWindow->titleBar->SetHint("%s", Lang.GetText(kTextMessagesHint));
    messageWindow->dropShadow = false;
    // The y axis runs downwards, so this puts the window along the bottom edge: with a height of
    // 900 it starts at 770. LayoutMessageWindow later replaces the sizes given here to the two
    // nodes.
    messageWindow->SetPosition(0, height - 130);
    messageListNode = messageWindow->AddNode("", width / 2, 100);
    hintAreaNode = messageWindow->AddNode("", width / 2, 100);
    for (TGui_Node* node : {messageListNode, hintAreaNode}) {
        node->autoPositionChildren = true;
        node->showName = false;
        std::copy(KZMglutWigits_DefaultLightBackgroundColor, KZMglutWigits_DefaultLightBackgroundColor + 3,
                  node->backgroundColor);
        std::copy(KZMglutWigits_DefaultTextColorOnLightBackground,
                  KZMglutWigits_DefaultTextColorOnLightBackground + 3, node->textColor);
    }
    messageListNode->CreateVerticalScrollBar();
    messageListNode->SetHint("%s", Lang.GetText(kTextMessageListHint));
    hintAreaNode->SetHint("%s", Lang.GetText(kTextHintAreaHint));
}

void TVX_MainWindow::DoPrintMessage(TGui_Node* target, const char* text, bool prepend, bool clearFirst, bool warning,
                                    int eventID)
{
    // Null or empty text returns before clearFirst is acted on, so an empty hint leaves the
    // previous hint standing.
    if (!target || !text || !*text) return;
    if (clearFirst) target->Empty();

    if (target->firstChild && prepend) {
        std::string first = target->firstChild->GetName();
        if (first.compare(0, strlen(kRepeatPrefix), kRepeatPrefix) == 0) first.erase(0, strlen(kRepeatPrefix));
        std::string oldHead, oldLast, newHead, newLast;
        SeparateLastWordFromString(first.c_str(), oldHead, oldLast);
        SeparateLastWordFromString(text, newHead, newLast);
        // With "Loading 10%" on top and "Loading 20%" arriving, the heads match and only the last
        // word differs, so no line is added. Empty heads are excluded because two of them would
        // compare equal and unrelated messages would overwrite each other.
        if (!oldHead.empty() && !newHead.empty() && KZMstrcmpi(oldHead.c_str(), newHead.c_str()) == 0) {
            // A progress line ("Loading 10%", "Loading 20%") updates in place.
            target->firstChild->SetName((std::string(kRepeatPrefix) + text).c_str(), true);
            if (DoFlashOnRepeatMessage) target->Flash(false);
            return;
        }
    }

    int usable = target->width - 2 * target->marginX - 10;
    if (target->verticalScrollBar) usable -= target->verticalScrollBar->width;
    // The prefix is added before wrapping so that its width counts towards the first row.
    const std::string shown = (prepend ? kRepeatPrefix : "") + std::string(text);
    std::vector<TGui_Text*> lines;
    for (const std::string& row : WrapStringToWidth(shown.c_str(), usable, [this](const std::string& candidate) {
             return GetStringWidth(candidate.c_str());
         }))
        lines.push_back(MakeLine(target, row));

    for (TGui_Text* made : lines) {
        // An event takes precedence over a warning: such a line turns blue even when warning is
        // set. Each wrapped row gets its own KZMEvent, since the row holds it through a
        // unique_ptr, and so a click on any row of the message works.
        if (eventID != -1) {
            made->textColor[0] = 0;
            made->textColor[1] = 0;
            made->textColor[2] = 1;
            made->clickable = true;
            made->passThrough = false;
            made->clickEvent = std::make_unique<KZMEvent>(eventID);
        } else if (warning) {
            made->textColor[0] = 1;
            made->textColor[1] = 0;
            made->textColor[2] = 0;
        }
    }
    if (prepend) {
        // LinkChildFirst puts each row in front of the one before, so the rows are linked last to
        // first. Rows A, B, C go in as C, B, A and read A, B, C from the top.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) target->LinkChildFirst(*it);
    } else {
        for (TGui_Text* made : lines) target->LinkChild(made);
    }
}

void TVX_MainWindow::PrintHint(TGui_Node*, const char* text)
{
    // The node argument is ignored and the hint area is always the target. Clearing first means it
    // holds one hint at a time, and -1 stands for no click event.
    DoPrintMessage(hintAreaNode, text, false, true, false, -1);
    TGui_PostRedisplay();
}

void TVX_MainWindow::AddPendingMessage(const char* text, int eventID, int kind)
{
    pendingMessages.push_back({text ? text : "", eventID, kind});
    // Off the GUI thread or during a frame: the next frame replays it.
    TGui_PostRedisplay();
}

void TVX_MainWindow::PrintPendingMessagesAfterDraw()
{
    std::vector<TVX_PendingMessage> messages;
    {
        std::lock_guard<std::mutex> lock(MessageMutex);
        // The swap leaves the member empty and gives the loop a vector of its own. A message
        // queued while these are printed therefore waits for the next call and cannot disturb the
        // iteration.
        messages.swap(pendingMessages);
    }
    for (const TVX_PendingMessage& message : messages) {
        switch (message.kind) {
        // Passing the text through "%s" keeps a percent sign in a message from being read as a
        // format. Only kind 2 uses eventID, and an unknown kind is dropped silently.
        case 0: OS.PrintMessage("%s", message.text.c_str()); break;
        case 1: OS.WarningMessage("%s", message.text.c_str()); break;
        case 2: OS.PrintMessageWithEvent(message.eventID, "%s", message.text.c_str()); break;
        case 3: OS.PrintHint("%s", message.text.c_str()); break;
        default: break;
        }
    }
}

void TVX_MainWindow::CleanupMessageWindow()
{
    if (!messageListNode) return;
    int kept = 0;
    for (TGui_Node* child = messageListNode->firstChild; child;) {
        // The sibling is read first because child may be deleted below. Counting starts at
        // firstChild, so with prepended messages the newest 40 rows stay and the oldest go.
        TGui_Node* next = child->nextSibling;
        if (++kept > kMessageLineLimit) {
            child->Unlink();
            delete child;
        }
        child = next;
    }
}

void TVX_MainWindow::LayoutMessageWindow()
{
    if (!messageWindow || !messageListNode || !messageWindow->visible) return;
    // The top edge is kept between 100 and height - 50. The lower bound is applied last and wins
    // in a very low window: with a height of 120, y becomes 70 and then 100, which leaves 20
    // pixels.
    if (messageWindow->y > height - 50) messageWindow->y = height - 50;
    if (messageWindow->y <= 99) messageWindow->SetPosition(messageWindow->x, 100);
    // The viewports are refreshed only when the top edge has moved since the last layout, so
    // repeated layouts at the same position skip that work.
    if (messageWindow->y != lastMessageWindowY) {
        TVX_Viewports().OnAllViewportsChanged();
        for (TVX_ViewportPanel* panel : panels)
            if (panel && panel->visible) panel->OnUpdateContents();
        lastMessageWindowY = messageWindow->y;
    }
    messageWindow->x = 0;
    messageWindow->width = width;
    messageWindow->height = std::max(0, height - messageWindow->y);
    messageListNode->SetPosition(0, messageListNode->y);
    messageListNode->width = messageWindow->width / 2;
    messageListNode->height = messageWindow->height;
    hintAreaNode->SetPosition(messageListNode->width, hintAreaNode->y);
    // The hint area takes what the halving leaves over, so an odd width loses no pixel: 1001
    // splits into 500 and 501.
    hintAreaNode->width = messageWindow->width - messageListNode->width;
    hintAreaNode->height = messageWindow->height;
}

TVX_SplashScreenWindow::TVX_SplashScreenWindow(TGui_Node* parentNode) : TGui_Window(parentNode) {}

void TVX_SplashScreenWindow::UpdateSize()
{
    TGui_Window::UpdateSize();
    if (!parent) return;
    // The outer max wins when the splash is larger than its parent: 800 - 1000 gives -200, which
    // becomes 0, so the top left corner stays in view.
    const int px = std::max(0, std::min(x, parent->width - width));
    const int py = std::max(0, std::min(y, parent->height - height));
    SetPosition(px, py);
}

void TVX_SplashScreenWindow::Hide()
{
    TGui_Window::Hide();
    if (TVX_GL_Texture* image = GetGraphic()) image->Unbind();
}

void TVX_MainWindow::SetupSplashScreen()
{
    splashTexture = TVX_GL_GetTextureFromList("SplashScreen-Tarvix-v5");
    splashWindow = new TVX_SplashScreenWindow(this);
    if (splashTexture) splashWindow->SetGraphic(splashTexture);
    splashWindow->stayOnTop = true;
    splashWindow->clickable = true;
    splashWindow->doubleClickEvent = std::make_unique<KZMEvent>(kCommandHideSplash);
    splashWindow->Hide();
    splashWindow->SetName("%s, version %d.%d.%d.%d", TVX_App().Title().c_str(), 5, 1, 0, 4);
    // Without the texture the window gets neither a graphic nor a new size. It is left hidden here
    // in either case.
    if (splashTexture) splashWindow->SetSize(splashTexture->width, splashTexture->height);
}
