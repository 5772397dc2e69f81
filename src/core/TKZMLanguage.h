#pragma once
// The numbered interface texts. GetText serves the built-in English table
// unless a numbered text file was loaded. Safe on any thread while no table
// is loaded. Texts may hold printf placeholders; a text used as a format gets
// its matching arguments, any other text goes through "%s".

#include <string>
#include <vector>

inline constexpr int TVX_LANGUAGE_ENTRY_COUNT = 1794;
extern const char* const TVX_Language_Data[TVX_LANGUAGE_ENTRY_COUNT];
extern const char* const Language_Error_Message;  // "Error"

class TKZMLanguage {
public:
    ~TKZMLanguage() { Empty(); }

    // The text of a number; "Error" for a number without one. A loaded text's
    // translation mark "xx " (any case) is not part of the text.
    const char* GetText(int index) const;
    // Entries of a loaded table; 0 while the built-in table is in use.
    int GetCount() const { return count; }
    // Forgets a loaded table; the built-in texts are used again.
    void Empty();
    // Replaces an entry of a loaded table; does nothing otherwise.
    void ReplaceText(int index, const char* text);

    // Numbered text files: "n.text" lines with n = 1, 2, 3 ... (one space
    // after the dot skipped, trailing white space removed); an unnumbered line
    // continues the entry before it after a line break; a numbered line out of
    // sequence is ignored, its continuation lines extend the last entry taken.
    //   Loads such a file in place of the current table, leaving the current
    //   table untouched on failure. False, after the error box "The file %s
    //   contains no data", when the file holds no entry 1 (or cannot be read).
    //   Main thread (the box).
    bool LoadFromFile(const char* path);
    //   Writes the table GetText serves (the loaded one, else the built-in
    //   texts 1..1793) as "n.text" lines; false when the file cannot be written.
    bool SaveToFile(const char* path) const;
    //   The same with every text marked "xx " for translation.
    bool SaveToFileSpecial(const char* path) const;

    // Developer check of source lines: marks in ReferencedArray every number
    // n of a "gt(n)" before any "//" with n in 1..ReferencedArrayCount; shows
    // "Out of range, <rest of line>" on the message line for other numbers and
    // returns how many there were.
    static int TestLineForGTReferences(const char* line);
    // The first "gt(" of the line, or null.
    static const char* GetPositionOfGTReferenceInLine(const char* line);

private:
    bool WriteTable(const char* path, const char* mark) const;

    std::vector<std::string> texts;  // a loaded table; entry 0 is "Error"
    int count = 0;
};

extern TKZMLanguage Lang;

// The numbers TestLineForGTReferences may meet (1..ReferencedArrayCount) and
// its marks, indexed by number (1 for referenced).
extern int ReferencedArrayCount;
extern std::vector<unsigned char> ReferencedArray;
