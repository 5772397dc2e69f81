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

    // The text of a number; "Error" for a number without one.
    const char* GetText(int index) const;
    // Entries of a loaded table; 0 while the built-in table is in use.
    int GetCount() const { return count; }
    // Forgets a loaded table; the built-in texts are used again.
    void Empty();
    // Replaces an entry of a loaded table; does nothing otherwise.
    void ReplaceText(int index, const char* text);

private:
    std::vector<std::string> texts;  // a loaded table; entry 0 is "Error"
    int count = 0;
};

extern TKZMLanguage Lang;
