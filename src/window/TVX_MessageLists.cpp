/*
 * Turns message text into list rows and carries lines from other threads to the GUI thread. Tags
 * are stripped, the plain text is cut into rows, and the rows go on top of those read back from
 * the list box, which is itself the only store. TVX_LineQueue works apart from that: it holds
 * lines under a mutex and hands them to its show callback.
 */
#include "window/TVX_MessageLists.h"

#include <wx/arrstr.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "glkit/TGui_Font.h"

namespace tvx_message_lists {

// The length of the kit's tag that starts at `p`, or 0 when no tag starts there.
size_t TagLength(const char* p)
{
    if (*p != '[') return 0;
    const char* letters = p + 1 + (p[1] == '/' ? 1 : 0);
    const char* end = letters;
    while (*end == 'b' || *end == 'u') ++end;
    // For "[/b]" the letters start at offset 2 and end at 3, giving a length of 4. "[old]" and
    // "[]" have no tag letter after the bracket and give 0, so they stay in the text.
    return end > letters && *end == ']' ? static_cast<size_t>(end - p) + 1 : 0;
}

}  // namespace tvx_message_lists

std::string GetUnformattedString(const char* source)
{
    std::string out;
    if (!source) return out;
    for (const char* p = source; *p;) {
        if (const size_t tag = tvx_message_lists::TagLength(p)) {
            p += tag;
            continue;
        }
        out += *p++;
    }
    return out;
}

std::vector<std::string> TVX_BuildMessageRows(const std::string& plain, bool wrap, int rowLimit,
                                              const std::function<int(const std::string&)>& measure)
{
    if (wrap) return WrapStringToWidth(plain.c_str(), rowLimit, measure);
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < plain.size()) {
        // Without a further line feed, find gives npos and min turns it into the end of the text.
        // "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
        const size_t feed = std::min(plain.find('\n', start), plain.size());
        rows.push_back(plain.substr(start, feed - start));
        start = feed + 1;
    }
    return rows;
}

void TVX_InsertMessageRows(std::vector<std::string>& list, const std::vector<std::string>& rows, bool replace,
                           size_t limit)
{
    if (replace) list.clear();
    list.insert(list.begin(), rows.begin(), rows.end());
    if (!replace && list.size() > limit) list.resize(limit);
}

void TVX_ShowMessageRows(wxListBox& list, const std::vector<std::string>& rows, bool replace)
{
    std::vector<std::string> shown;
    for (unsigned i = 0; i < list.GetCount(); ++i) shown.push_back(list.GetString(i).utf8_string());
    TVX_InsertMessageRows(shown, rows, replace, TVX_MessageListRowLimit);
    wxArrayString items;
    for (const std::string& row : shown) items.Add(wxString::FromUTF8(row));
    list.Set(items);
    if (!items.empty()) list.SetFirstItem(0);
}

TVX_LineQueue::TVX_LineQueue(Show showLine, Post postDrain, IsGuiThread guiThread) :
    show(std::move(showLine)), post(std::move(postDrain)), isGuiThread(std::move(guiThread))
{
}

void TVX_LineQueue::Push(Kind kind, const char* text)
{
    bool askForDrain = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        waiting.emplace_back(kind, text ? text : "");
        // The flag is set under the lock, so only the first push of a batch posts a drain.
        if (!isGuiThread() && !drainPosted) askForDrain = drainPosted = true;
    }
    // This runs after the lock is released, because Drain takes the same non-recursive mutex.
    if (isGuiThread())
        Drain();
    else if (askForDrain)
        post([this] { Drain(); });
}

void TVX_LineQueue::Drain()
{
    std::deque<std::pair<Kind, std::string>> lines;
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.swap(waiting);
        // Cleared together with the swap, so a later push from another thread posts a new drain.
        // The lines are shown unlocked, which lets show call Push without deadlock.
        drainPosted = false;
    }
    for (const auto& [kind, text] : lines) show(kind, text);
}

size_t TVX_LineQueue::Waiting() const
{
    std::lock_guard<std::mutex> guard(lock);
    return waiting.size();
}
