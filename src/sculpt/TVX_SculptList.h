#pragma once
// The list parameters of the sculpting tools ("Type", "Calculate Depth
// By..."): one answer to the tool framework's list commands for every list.
//
// Threads: the GUI thread.

class KZMEvent;
class TVX_Tool;

// One entry: its label and hint, each a language text (when the number is
// not 0) or a literal.
struct TVX_SculptListEntry {
    int labelText;
    const char* label;
    int hintText;
    const char* hint;
};

// The tool whose parameter the event names; null when there is none.
TVX_Tool* TVX_SculptListTool(KZMEvent* event);

// Answers list command 0 (the label of the event's index; "ERROR" outside
// the list), 1 (its hint, an empty text outside; only with `answersHints`),
// 2 (`value` as the index), 3 (`value` = the index, then command 12015 is
// queued so the panel rebuilds) and 4 (the entry count). False for any other
// command.
bool TVX_AnswerSculptList(KZMEvent* event, const TVX_SculptListEntry* entries, int count, bool answersHints,
                          int& value);
