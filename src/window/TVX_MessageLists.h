#pragma once
// The text work of the main window's message and hint lists: mark-up
// removal, rows wrapped to the list's width, the newest-first order with its
// 40-row limit, putting the rows into the toolkit's list with the newest in
// view, and the queue that carries lines printed on any thread to the GUI
// thread.
//
// Threads: TVX_LineQueue::Push on any thread; everything else on the thread
// that owns the rows (the GUI thread for the toolkit's list).

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The text without the widget kit's mark-up, the only mark-up the program's
// own texts carry: the bold and underline tags "[b]", "[/b]", "[u]", "[/u]"
// (a tag is "[", an optional "/", one or more of the letters b and u, "]").
// Every other byte is kept as it is, brackets included: the names and paths
// that messages quote are outside text, and "textures [old]/skin.png" or
// "a[1" must be shown as they are, not read as tags.
std::string GetUnformattedString(const char* source);

// Rows of a plain text: a line feed ends a row (and is consumed), and the
// last row is kept only when it is not empty. With `wrap`, rows also break at
// spaces to stay within `rowLimit` as `measure` gives it (WrapStringToWidth:
// a longer word is cut between characters, never inside one).
std::vector<std::string> TVX_BuildMessageRows(const std::string& plain, bool wrap, int rowLimit,
                                              const std::function<int(const std::string&)>& measure);

// The newest rows go on top; without `replace` the list keeps at most
// `limit` rows (the oldest drop off the bottom); with it they replace all.
void TVX_InsertMessageRows(std::vector<std::string>& list, const std::vector<std::string>& rows, bool replace,
                           size_t limit);

inline constexpr size_t TVX_MessageListRowLimit = 40;

class wxListBox;
// TVX_InsertMessageRows on a toolkit list, which then shows its first row:
// the newest line is always in view, also in the collapsed box of three
// rows. (GTK keeps the rows that were in view where they are when rows are
// inserted above them, so without the scroll every new line went out of view.)
void TVX_ShowMessageRows(wxListBox& list, const std::vector<std::string>& rows, bool replace);

// Lines for the lists, printed on any thread and shown on the GUI thread in
// the order printed. A push on the GUI thread shows everything waiting at
// once; a push elsewhere waits and asks `post` (the toolkit's CallAfter) to
// run Drain on the GUI thread once per batch.
class TVX_LineQueue {
public:
    enum class Kind { Message, Warning, Hint, Repeat };
    using Show = std::function<void(Kind kind, const std::string& text)>;
    using Post = std::function<void(std::function<void()> onGuiThread)>;
    using IsGuiThread = std::function<bool()>;

    TVX_LineQueue(Show show, Post post, IsGuiThread isGuiThread);
    void Push(Kind kind, const char* text);
    // GUI thread: shows every waiting line.
    void Drain();
    size_t Waiting() const;

private:
    Show show;
    Post post;
    IsGuiThread isGuiThread;
    mutable std::mutex lock;
    std::deque<std::pair<Kind, std::string>> waiting;
    bool drainPosted = false;
};
