/*
 * Answers list commands through the event itself: texts go into string parameter 0, the entry
 * count into integer parameter 0, and the current choice into the index, which commands 0, 1 and 3
 * read as input. Entries are read only after a range test, so an index of -1 or of count gets the
 * fallback text.
 */
#include "sculpt/TVX_SculptList.h"

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "tools/TVX_Parameter.h"

namespace sculpt_list {

const char* Text(int number, const char* literal) { return number ? Lang.GetText(number) : literal; }

}  // namespace sculpt_list

TVX_Tool* TVX_SculptListTool(KZMEvent* event)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    return parameter ? parameter->owner : nullptr;
}

bool TVX_AnswerSculptList(KZMEvent* event, const TVX_SculptListEntry* entries, int count, bool answersHints,
                          int& value)
{
    using sculpt_list::Text;
    const int index = event->GetIndex();
    const bool inList = index >= 0 && index < count;
    switch (event->GetCommand()) {
    case 0: event->AssignStringParameter(inList ? Text(entries[index].labelText, entries[index].label) : "ERROR", 0); return true;
    case 1:
        if (!answersHints) return false;
        event->AssignStringParameter(inList ? Text(entries[index].hintText, entries[index].hint) : "", 0);
        return true;
    case 2: event->SetIndex(value); return true;
    case 3:
        // Stored before the push, so a handler of the queued command finds the new choice.
        value = index;
        KZMEvents_PushEvent(12015);
        return true;
    case 4: event->intParams[0] = count; return true;
    default: return false;
    }
}
