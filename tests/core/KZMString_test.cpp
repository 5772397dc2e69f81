/*
 * Pins down the results of the text, number, file-name and random helpers, mostly by sending
 * tables of inputs through a helper and comparing with literal expected values. Helpers that edit
 * in place work on a local char buffer, refilled before each call since the call before has
 * changed it. The random tests reseed before they draw, because the generator keeps its state
 * between calls, one state per thread. Two word parsers share one table and must agree on it, and
 * the number helpers are run again under comma-decimal locales. Interned names last as long as the
 * process, so their very first number is checked in a child process.
 */
#include "core/KZMString.h"
#include "core/KZMRandom.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exact values are compared, not just signs. Differing characters give the difference of their
// lower-case codes, so b against A is 98 - 97 = 1. A text that ends first gives -1 or 1 whatever
// the other's next character is: abc against abcd is -1, not 0 - 100.
TEST(KZMstrcmpi, TableOfCases)
{
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Head", "HEAD", 0}, {"abc", "abcd", -1}, {"abcd", "abc", 1}, {"b", "A", 1},
        {"", "", 0},         {"a", "b", -1},      {"Ab", "aC", -1},   {"\xe9", "a", -120},  // signed byte: -23 - 97
    };
    for (const Case& c : cases) EXPECT_EQ(KZMstrcmpi(c.a, c.b), c.expected) << c.a << " | " << c.b;
}

TEST(KZMstrncmpi, StopsAfterNCharacters)
{
    // Seven characters leave the digits out of the comparison; with eight, 1 meets 2 and the
    // result turns negative.
    EXPECT_EQ(KZMstrncmpi("texture1", "TEXTURE2", 7), 0);
    EXPECT_LT(KZMstrncmpi("texture1", "TEXTURE2", 8), 0);
    EXPECT_EQ(KZMstrncmpi("abc", "ABC", 3), 0);
    EXPECT_EQ(KZMstrncmpi("ab", "abc", 2), 0);
    // With n = 3 the end of ab meets the c and gives the same -1 as the unlimited comparison; with
    // n = 2 above, that end was not reached.
    EXPECT_EQ(KZMstrncmpi("ab", "abc", 3), -1);
}

// Reseeds first, so the 50 values depend on the seed alone. It leaves the calling thread's
// generator 50 draws past that seed, so a test that needs its own sequence must seed again
// afterwards.
std::vector<int> Draw(int seed)
{
    KZMSetRandomSeed(seed);
    std::vector<int> values;
    for (int i = 0; i < 50; ++i) values.push_back(KZMrandom(26));
    return values;
}

TEST(KZMRandom, SameSeedSameSequence)
{
    // The compiler may run the two calls in either order; that does not matter, as each one
    // reseeds.
    EXPECT_EQ(Draw(1234), Draw(1234));
    EXPECT_NE(Draw(1234), Draw(4321));
    for (int v : Draw(99)) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 26);
    }
    // The seed read back is the one last set, here by Draw(99); the 50 draws since then have not
    // changed it.
    EXPECT_EQ(KZMGetRandomSeed(), 99);
}

TEST(KZMRandom, FirstRawValuesFollowTheLaggedFibonacciRule)
{
    // Seeded with 1: words are Fibonacci numbers mod 2^30, the first draw adds words 0 and 31.
    KZMSetRandomSeed(1);
    // The expected words are worked out here apart from the generator. The mask keeps each sum to
    // 30 bits, so w[k] is the Fibonacci number k + 1 modulo 2^30.
    long long w[55];
    w[0] = 1;
    w[1] = 1;
    for (int k = 2; k < 55; ++k) w[k] = (w[k - 1] + w[k - 2]) & ((1 << 30) - 1);
    // Word 0 is 1 and word 31 is 2178309; their sum 2178310 shifted right by 6 gives 34036. The
    // shift drops the low 6 bits and leaves a 24-bit result.
    EXPECT_EQ(number_mm(), static_cast<int>(((w[0] + w[31]) & ((1 << 30) - 1)) >> 6));
    // The second draw moves both positions on by one: 1 + 3524578 = 3524579, which gives 55071
    // after the shift.
    EXPECT_EQ(number_mm(), static_cast<int>(((w[1] + w[32]) & ((1 << 30) - 1)) >> 6));
}

TEST(KZMRandom, DegenerateRanges)
{
    EXPECT_EQ(number_range(5, 5), 5);
    EXPECT_EQ(KZMrandom(1), 0);
    // A range of zero or below yields 0 instead of failing, the same value as a range of one.
    EXPECT_EQ(KZMrandom(0), 0);
    EXPECT_EQ(KZMrandom(-3), 0);
}

// Noise brushes draw on the paint threads: a shared state would let one
// thread's seeding or draws change another thread's sequence mid-way.
TEST(KZMRandom, EachThreadHasItsOwnSequence)
{
    const std::vector<int> reference = Draw(7);

    // Stops after 25 of the 50 draws, so that both other threads run in the middle of this
    // thread's sequence.
    KZMSetRandomSeed(7);
    std::vector<int> interrupted;
    for (int i = 0; i < 25; ++i) interrupted.push_back(KZMrandom(26));
    std::vector<int> there;
    std::thread worker([&] {
        there = Draw(7);  // the same rules on every thread
        KZMSetRandomSeed(12345);
        for (int i = 0; i < 1000; ++i) KZMrandom(26);
    });
    // Joining here ensures that the worker's reseeding and its 1000 draws are over before this
    // thread draws again, and that its vector may be read below.
    worker.join();
    std::thread unseeded([] {
        for (int i = 0; i < 1000; ++i) number_range(0, 99);  // seeds itself from the clock
    });
    unseeded.join();
    // Draws 26 to 50 must continue where this thread left off, as if nobody else had drawn;
    // together with the first half they must equal the uninterrupted reference.
    for (int i = 0; i < 25; ++i) interrupted.push_back(KZMrandom(26));

    EXPECT_EQ(interrupted, reference);
    EXPECT_EQ(there, reference);
}

// --- Lines and words ---

// Only spaces, tabs and line-feeds are white space for the trimmers; a CR
// stays (the line reader never leaves one in a line).
TEST(KZMString, Trimming)
{
    struct Case {
        const char* text;
        const char *leading, *trailing, *both;
    } cases[] = {
        {" \t\nabc \t\n", "abc \t\n", " \t\nabc", "abc"},
        {"  a b  ", "a b  ", "  a b", "a b"},
        {" \t\n ", "", "", ""},
        {"", "", "", ""},
        {"abc\r", "abc\r", "abc\r", "abc\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        strcpy(buffer, c.text);
        DeleteLeadingWhiteSpace(buffer);
        EXPECT_STREQ(buffer, c.leading);
        // The leading trimmer has already changed the buffer, so the trailing one gets a fresh
        // copy of the text.
        strcpy(buffer, c.text);
        DeleteTrailingWhiteSpace(buffer);
        EXPECT_STREQ(buffer, c.trailing);
        std::string text = c.text;
        DeleteLeadingAndTrailingWhiteSpace(text);
        EXPECT_EQ(text, c.both);
    }
    // These two tests for white space know a narrower set than the trimmers: space and tab count,
    // a line-feed does not, though the trimmers remove it.
    EXPECT_TRUE(CharIsWhitespace(' '));
    EXPECT_TRUE(CharIsWhitespace('\t'));
    EXPECT_FALSE(CharIsWhitespace('\n'));
    EXPECT_TRUE(StringContainsWhitespace("a\tb"));
    EXPECT_FALSE(StringContainsWhitespace("a\nb"));
}

// The key/value split of every text file.
TEST(KZMString, GetCommandAndParameter)
{
    // The first run of white space after the key ends it, and the rest of the line is the value.
    // The value loses the white space at its ends but keeps what is inside, so My  Item keeps both
    // of its spaces.
    struct Case {
        const char *line, *key, *value;
    } cases[] = {
        {"\tName\t  My  Item  ", "Name", "My  Item"},
        {"", "", ""},
        {"key", "key", ""},
        {"  key   value \n", "key", "value"},
        {"version 5.1", "version", "5.1"},
        {"\xc3\xa9t\xc3\xa9 caf\xc3\xa9", "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The old contents show that both outputs are overwritten, even by an empty line or a key
        // without a value.
        std::string key = "stale", value = "stale";
        GetCommandAndParameter(c.line, key, value);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(KZMString, SmallTextSurgery)
{
    // Both results fit one rule: each quote turns into a space, then the ends are trimmed. That is
    // why a quote in the middle leaves a gap instead of joining a and b.
    char quoted[] = "  \"My Item\" ";
    StripQuotesFromString(quoted);
    EXPECT_STREQ(quoted, "My Item");
    char inner[] = "a\"b";
    StripQuotesFromString(inner);
    EXPECT_STREQ(inner, "a b");

    char replaced[] = "a:b;c:";
    // The second argument is a set of characters, not a text to find: the colon and the semicolon
    // are each replaced on their own.
    ReplaceCharactersInString(replaced, ":;", '_');
    EXPECT_STREQ(replaced, "a_b_c_");

    std::string rest, last;
    SeparateLastWordFromString("  Head Morph 2 ", rest, last);
    EXPECT_EQ(rest, "Head Morph");
    EXPECT_EQ(last, "2");
    // A single word goes to the rest and the last word comes back empty, which also clears the 2
    // left from the call before.
    SeparateLastWordFromString(" Single ", rest, last);
    EXPECT_EQ(rest, "Single");
    EXPECT_EQ(last, "");

    std::string padded = "7";
    PadWithZero(padded, 3);
    EXPECT_EQ(padded, "007");
    // The width is a minimum: four digits padded to three stay whole.
    padded = "1234";
    PadWithZero(padded, 3);
    EXPECT_EQ(padded, "1234");

    char mac[] = "Disk:Folder:/x";
    // The colon between the two names becomes a slash, while the one that already has a slash
    // after it stays.
    ConvertMacPath(mac);
    EXPECT_STREQ(mac, "Disk/Folder:/x");
    char chars[] = "a-b-c";
    ReplaceChars(chars, '-', '+');
    EXPECT_STREQ(chars, "a+b+c");
    EXPECT_TRUE(SearchForCharacterInString("abc", 'b'));
    EXPECT_FALSE(SearchForCharacterInString("abc", 'd'));
}

TEST(KZMString, HotkeyFromUnderlinedLetter)
{
    // The key is the letter after the opening tag, in lower case. The tag may be u in either case
    // or underline; 0 means no hotkey, which is also the answer for a tag that is cut off.
    struct Case {
        const char* caption;
        int key;
    } cases[] = {
        {"[u]F[/u]ile", 'f'}, {"E[U]x[/U]it", 'x'}, {"[underline]S[/u]ave", 's'},
        {"No tag", 0},        {"[b]x[/b]", 0},      {"[u", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetHotkeyFromUnderlinedLetterInText(c.caption), c.key) << c.caption;
}

// A translated format must take the same arguments as the original.
TEST(KZMString, VerifyPrintfString)
{
    // The conversions count, in type and number, not the words around them. A doubled percent sign
    // takes no argument, so 100%% and 100%% done agree, and a lone percent sign at the end matches
    // itself.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"%d of %s", "%d von %s", true}, {"%d", "%s", false},       {"%d %d", "%d", false},
        {"100%%", "100%% done", true},    {"plain", "other", true},  {"%s", "", false},
        {"%", "%", true},
    };
    for (const Case& c : cases) EXPECT_EQ(VerifyPrintfString(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(KZMString, CaseInsensitiveSearch)
{
    // The text holds abc three times in mixed case, so BC matches at 1, 4 and 7 and the first and
    // last match can be told apart.
    const char* text = "abcABCabc";
    EXPECT_EQ(KZMstrstri(text, "BC"), text + 1);
    EXPECT_EQ(strstri_last(text, "BC"), text + 7);
    EXPECT_EQ(KZMstrstri(text, "cab"), text + 2);
    EXPECT_EQ(KZMstrstri(text, "abd"), nullptr);
    EXPECT_EQ(strstri_last(text, "abd"), nullptr);
    // An empty search text finds nothing here, unlike strstr, which would return the start of the
    // text.
    EXPECT_EQ(KZMstrstri(text, ""), nullptr);
    EXPECT_EQ(strstri_last(text, ""), nullptr);
    EXPECT_EQ(KZMstrstri("ab", "abc"), nullptr);
}

TEST(KZMString, CreateFreeAndPrintf)
{
    char* copy = nullptr;
    KZMCreateString(copy, "texture");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "texture");
    // Freeing also clears the caller's pointer, so the second call below frees null and not the
    // same memory twice.
    KZMFreeString(copy);
    EXPECT_EQ(copy, nullptr);
    KZMFreeString(copy);  // null is allowed

    EXPECT_EQ(std_string_printf("%s-%03d", "map", 7), "map-007");
    // A result that is too long is cut to 9999 characters without an error, so 12000 characters
    // lose their last 2001.
    std::string longText(12000, 'x');
    EXPECT_EQ(std_string_printf("%s", longText.c_str()).size(), 9999u);
}

TEST(KZMString, EncodeAndDecodeSpecialCharacters)
{
    const char* plain = "a b\tc\nd\\e";
    // Space, tab, line-feed and backslash each become two characters, so the encoded text holds no
    // white space and could pass as one word in a list.
    const std::string encoded = EncodeSpecialCharactersInString(plain);
    EXPECT_EQ(encoded, "a\\sb\\tc\\nd\\\\e");
    EXPECT_EQ(DecodeSpecialCharactersInString(encoded.c_str()), plain);
    // An unknown escape loses its backslash and keeps its letter, while a backslash with nothing
    // after it stays.
    EXPECT_EQ(DecodeSpecialCharactersInString("\\q\\"), "q\\");
}

// --- File names ---

// A '.' in a folder name is never an extension: /my.maps/picture keeps its
// folder, and a hidden file's leading '.' is no extension either.
TEST(KZMString, FileNameSurgery)
{
    // Folder and name always join up to the path again, since the folder keeps its closing slash.
    // The last dot in the name starts the extension: archive.tar.gz splits into archive.tar and
    // gz. A dot at the very end gives an empty extension but is still removed from the short name.
    struct Case {
        const char* path;
        const char *folder, *name, *shortName, *extension, *withoutExtension;
    } cases[] = {
        {"/a/b/head.obj", "/a/b/", "head.obj", "head", "obj", "/a/b/head"},
        {"head.obj", "", "head.obj", "head", "obj", "head"},
        {"/my.maps/picture", "/my.maps/", "picture", "picture", "", "/my.maps/picture"},
        {"/my.maps/picture.jpg", "/my.maps/", "picture.jpg", "picture", "jpg", "/my.maps/picture"},
        {"archive.tar.gz", "", "archive.tar.gz", "archive.tar", "gz", "archive.tar"},
        {".hidden", "", ".hidden", ".hidden", "", ".hidden"},
        {"/home/user/.config", "/home/user/", ".config", ".config", "", "/home/user/.config"},
        {"/folder/", "/folder/", "", "", "", "/folder/"},
        {"name.", "", "name.", "name", "", "name"},
        {"", "", "", "", "", ""},
        {"/caf\xc3\xa9/\xc3\xa9t\xc3\xa9.png", "/caf\xc3\xa9/", "\xc3\xa9t\xc3\xa9.png", "\xc3\xa9t\xc3\xa9", "png",
         "/caf\xc3\xa9/\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string folder, name, shortName, extension, base;
        SeperateFileName(c.path, folder, name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        GetPathFromFileName(folder, c.path);
        EXPECT_EQ(folder, c.folder);
        // The flag decides whether the extension is dropped; with false the result is the whole
        // name without its folder.
        GetShortNameFromFileName(shortName, c.path, true);
        EXPECT_EQ(shortName, c.shortName);
        GetShortNameFromFileName(shortName, c.path, false);
        EXPECT_EQ(shortName, c.name);

        const char* pointer = GetExtensionFromFileName(c.path);
        EXPECT_STREQ(pointer, c.extension);
        // For /a/b/head.obj the pointer is at 13 - 3 = 10. Without an extension it points at the
        // path's terminator and not to null, so it can be read as an empty text.
        EXPECT_EQ(pointer, c.path + strlen(c.path) - strlen(c.extension));  // points into the path
        GetExtensionFromFileName(extension, c.path);
        EXPECT_EQ(extension, c.extension);
        // This form splits the whole path in one call: the base keeps the folder and loses the
        // extension.
        GetExtensionFromFileName(c.path, &base, extension);
        EXPECT_EQ(base, c.withoutExtension);
        EXPECT_EQ(extension, c.extension);

        char buffer[256];
        strcpy(buffer, c.path);
        RemoveExtensionFromFileName(buffer);
        EXPECT_STREQ(buffer, c.withoutExtension);
    }

    // An empty path stays empty, because a slash added to it would turn no folder into the root
    // folder.
    struct Slash {
        const char *path, *expected;
    } slashes[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"rel", "rel/"}};
    for (const Slash& s : slashes) {
        std::string path = s.path;
        AddLastSlashIfNecessary(path);
        EXPECT_EQ(path, s.expected) << s.path;
    }
}

// --- Numbers ---

// File numbers: printf("%.<decimals>f") in the "C" locale, as a text of their own.
TEST(KZMString, FixedText)
{
    // 0.1f widens to a double of about 0.1000000015, which still rounds to 0.10000000 at eight
    // decimals. 1234567.25 is exact in binary, so it is a true half and goes to the even digit 2.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{2.0 / 3.0, 4, "0.6667"}, {-1.0, 6, "-1.000000"}, {12.0, 0, "12"}, {0.1f, 8, "0.10000000"},
                 {1234567.25, 1, "1234567.2"}};  // no group commas; halves to even
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KZMFixedText(c.value, c.decimals), c.text);
    }
    std::string text = "x=";
    // Appending keeps what the text already holds.
    KZMAppendFixed(text, 0.5, 2);
    EXPECT_EQ(text, "x=0.50");
}

TEST(KZMString, FloatToStringWithCommas)
{
    // The number of decimals is an upper limit. 12345.678 has five integer digits, so only one of
    // the three decimals asked for is left; integer digits themselves are never cut, as
    // 123,456,789 shows.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1234567.891, 2, "1,234,568"},   // seven integer digits leave no decimals
        {1.5, 3, "1.5"},
        {0, 2, "0"},
        {-1234.5, 1, "-1,234.5"},
        {1000, 0, "1,000"},
        {999999.4, 0, "999,999"},
        {12345.678, 3, "12,345.7"},      // about six significant digits
        {100.0, 2, "100"},               // zeros and then the bare '.' go
        {0.000123456, 8, "0.00012346"},
        {1e-40, 3, "0"},
        {-0.5, 1, "-0.5"},
        {123456789, 0, "123,456,789"},
        {-123456, 0, "-123,456"},
        {2.5, 0, "2"},                   // printf rounding: halves to even
        {3.5, 0, "4"},
    };
    for (const Case& c : cases) {
        std::string text;
        FloatToStringWithCommas(text, c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value << " with " << c.decimals;
    }
}

TEST(KZMString, StringToFloatWithCommas)
{
    // K and M, in either case, multiply by a thousand and a million; another letter after the
    // number is ignored. Commas are skipped wherever they stand, even in front. A lone sign counts
    // as a number and gives 0, but a suffix without a number fails.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {" 1,234.5 K", true, 1234500.0},
        {"1,234.5", true, 1234.5},
        {"\t-2.5m", true, -2500000.0},
        {"+3", true, 3.0},
        {"1.5 X", true, 1.5},
        {",5", true, 5.0},
        {"-", true, 0.0},
        {"abc", false, 0},
        {"", false, 0},
        {"  K", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(StringToFloatWithCommas(value, c.text), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }

    // What the writer shows reads back as the shown number.
    for (double shown : {1234568.0, 1.5, -1234.5, 0.00012346, 123456789.0}) {
        // The samples are numbers that the writer shows without loss. 1234567.891 would not do, as
        // it is shown as 1,234,568 and reads back as that.
        std::string text;
        FloatToStringWithCommas(text, shown, 8);
        double back = 0;
        ASSERT_TRUE(StringToFloatWithCommas(back, text.c_str())) << text;
        EXPECT_DOUBLE_EQ(back, shown) << text;
    }
    float single = 0;
    EXPECT_TRUE(StringToFloatWithCommas(single, "2.5k"));
    EXPECT_FLOAT_EQ(single, 2500.0f);
}

TEST(KZMString, ConvertStringToNumber)
{
    // The whole text must be one number. Spaces around it are allowed, but a letter or a second
    // number after it makes the conversion fail.
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{" 42 ", true, 42}, {"+7", true, 7}, {"-3", true, -3}, {"42x", false, 0}, {"", false, 0},
                {"  ", false, 0},   {"1 2", false, 0}};
    for (const IntCase& c : ints) {
        int value = -99;
        EXPECT_EQ(ConvertStringToInt(value, c.text), c.ok) << c.text;
        // A failed conversion must leave the target as it was, so -99 is expected back.
        EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
    }
    float value = 0;
    EXPECT_TRUE(ConvertStringToFloat(value, " 1.25 "));
    EXPECT_FLOAT_EQ(value, 1.25f);
    // A reader that stops at the first odd character would accept 1.5 here; this one refuses the
    // text because of the f.
    EXPECT_FALSE(ConvertStringToFloat(value, "1.5f"));
    EXPECT_FALSE(ConvertStringToFloat(value, ""));
}

// Numbers must not follow the user's locale: a German decimal comma would
// turn 1,234.5 into 1.234,5 on screen and break reading settings back.
struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit, asks for groups of three.
    std::string do_grouping() const override { return "\3"; }
};

TEST(KZMString, NumbersIgnoreTheUserLocale)
{
    auto check = [] {
        std::string text;
        FloatToStringWithCommas(text, 1234.5, 1);
        EXPECT_EQ(text, "1,234.5");
        double value = 0;
        EXPECT_TRUE(StringToFloatWithCommas(value, "1,234.5"));
        EXPECT_DOUBLE_EQ(value, 1234.5);
        float single = 0;
        EXPECT_TRUE(ConvertStringToFloat(single, "0.25"));
        EXPECT_FLOAT_EQ(single, 0.25f);
    };
    // The locale takes ownership of the facet, so nothing deletes it here. A locale built this way
    // has no name and may not reach the C library, which is why setlocale is tried separately
    // below.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
    check();
    std::locale::global(previous);

    // The name of the German locale differs between systems; where none of the three is installed,
    // this half is skipped.
    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if ((german = setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (german) {
        check();
        // The C locale belongs to the whole process, so it is put back for the tests that follow.
        setlocale(LC_NUMERIC, "C");
    }
}

// --- Word lists ---

template <class Parser>
std::vector<std::string> Words(const char* text, bool dotMode)
{
    Parser parser(text, dotMode);
    std::vector<std::string> words;
    for (int i = 0; i < parser.GetWordCount(); ++i) words.push_back(parser.GetWord(i));
    // The index just past the last word must give null, also for an empty list, where that index
    // is 0.
    EXPECT_EQ(parser.GetWord(parser.GetWordCount()), nullptr);
    return words;
}

// The quick float reader rounds as strtof does, and leaves whatever it cannot
// read exactly (nothing consumed) to the full reader.
TEST(KZMString, QuickFloatsRoundAsStrtofAndRefuseTheRest)
{
    // The rows mark the limits: the digits without their dot may form a number up to 16777215,
    // which is 2^24 - 1, and 16777216 is refused. 0.0000000001 is refused for its ten decimals
    // although its digits make only 1. Exponents and hexadecimal are left to the full reader.
    struct Case {
        const char* text;
        bool read;
        size_t used;
    };
    const Case cases[] = {
        {"0.00100000 x", true, 10}, {"-0.6", true, 4},        {"+2.5", true, 4},     {"16777215", true, 8},
        {"1.6777215", true, 9},     {".5", true, 2},          {"7.", true, 2},       {"-0", true, 2},
        {"0.0000000001", false, 0}, {"16777216", false, 0},   {"1234567890", false, 0}, {"1e5", false, 0},
        {"2.5E-1", false, 0},       {"0x1", false, 0},        {"-", false, 0},       {".", false, 0},
        {"abc", false, 0},          {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        float value = 99.0f;
        EXPECT_EQ(KZMParseFloatFast(p, c.text + std::strlen(c.text), value), c.read);
        // The position moves past the number on success, so a caller can go on from there; on
        // refusal it stays at the start for the full reader.
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.used);
        if (c.read) EXPECT_EQ(value, std::strtof(c.text, nullptr));
        else EXPECT_EQ(value, 99.0f);
    }
    // Random decimals of up to nine digits: the same float as strtof, or refused.
    std::mt19937 random(7);
    int read = 0;
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 9);
        const int decimals = static_cast<int>(random() % (digits + 1));
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            // With as many decimals as digits the text starts with the dot, as in .123; with no
            // decimals this never holds and the text has no dot.
            if (d == digits - decimals) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        const char* p = text.c_str();
        float value = 0.0f;
        if (!KZMParseFloatFast(p, text.c_str() + text.size(), value)) continue;
        ++read;
        ASSERT_EQ(value, std::strtof(text.c_str(), nullptr)) << text;
        ASSERT_EQ(static_cast<size_t>(p - text.c_str()), text.size()) << text;
    }
    // Keeps the loop from passing by refusing everything. Texts of up to seven digits stay below
    // 16777215, and they are seven of the nine lengths, or about 155000 of the 200000.
    EXPECT_GT(read, 100000);
}

TEST(KZMString, WordLists)
{
    using W = std::vector<std::string>;
    // In plain mode an opening quote runs to a quote that is followed by white space or the end.
    // In dot mode the text is split at dots only: spaces before a word go, spaces after it stay,
    // and two dots in a row give an empty word, but nothing is added after the last dot.
    struct Case {
        const char* text;
        bool dotMode;
        W words;
    } cases[] = {
        {"Foo1=1 \"Foo2=2\" foo3=3 foowithnovalue", false, W{"Foo1=1", "Foo2=2", "foo3=3", "foowithnovalue"}},
        {"\"My Item\" next", false, W{"My Item", "next"}},
        {"\"a\"b\" c", false, W{"a\"b", "c"}},           // a quote inside a word stays
        {"\"unclosed word", false, W{"unclosed word"}},
        {"\"\" x", false, W{"", "x"}},
        {"  a  b  ", false, W{"a", "b"}},                 // no empty word at the end
        {"a\tb\nc", false, W{"a", "b", "c"}},
        {"", false, W{}},
        {nullptr, false, W{}},
        {"Head. Body .Arms", true, W{"Head", "Body ", "Arms"}},
        {"a..b", true, W{"a", "", "b"}},
        {"a.b. ", true, W{"a", "b"}},
        {"no dots here", true, W{"no dots here"}},
        {nullptr, true, W{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(Words<TKZMStringParser>(c.text, c.dotMode), c.words);
        EXPECT_EQ(Words<TKZMStringParserB>(c.text, c.dotMode), c.words);
    }
}

TEST(TVX_CommandLine, EntriesFlagsAndValues)
{
    TVX_CommandLine line("Foo1=1 \"Foo2=2\" foo3=3 foowithnovalue");
    ASSERT_EQ(line.GetWordCount(), 4);
    int value = 0;
    // Names are matched without regard to case: foo1 finds Foo1=1.
    EXPECT_TRUE(line.GetIntValue(value, "foo1"));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(line.GetIntValue(value, "Foo2"));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(line.CheckFlag("foowithnovalue"));
    EXPECT_FALSE(line.CheckFlag("missing"));
    EXPECT_FALSE(line.GetIntValue(value, "foowithnovalue"));  // no '='
    EXPECT_EQ(value, 2);

    // Names are prefixes: foo finds the first entry that begins with it.
    EXPECT_EQ(line.FindEntry("foo"), 0);
    EXPECT_EQ(line.FindEntry("FOO3"), 2);
    // The name must be a prefix of the entry and not the other way round, so one character more
    // than the entry holds finds nothing.
    EXPECT_EQ(line.FindEntry("foo3=3x"), -1);
    std::string text;
    EXPECT_TRUE(line.GetStringValue(text, "foo3"));
    EXPECT_EQ(text, "3");

    line.SetFlag("newflag");
    EXPECT_EQ(line.GetWord(line.GetWordCount() - 1), std::string("newflag"));
    line.SetIntValue(70123, "TVX_ID");
    line.SetIntValue(-5, "TVX_ID");  // replaces
    EXPECT_TRUE(line.GetIntValue(value, "TVX_ID"));
    EXPECT_EQ(value, -5);
    line.SetStringValue("two words", "label");
    // Replacing kept TVX_ID in its place, ahead of label. The quotes around Foo2=2 are not written
    // back, and none are put around a value with a space.
    EXPECT_EQ(line.GetCommandString(), "Foo1=1 Foo2=2 foo3=3 foowithnovalue newflag TVX_ID=-5 label=two words");

    // At most two entries go per call.
    line.DeleteEntry("foo");
    // Foo1=1 and Foo2=2 went; foo3=3 and foowithnovalue also begin with foo but stay.
    EXPECT_EQ(line.GetCommandString(), "foo3=3 foowithnovalue newflag TVX_ID=-5 label=two words");

    // Values with spaces come back as several entries.
    TVX_CommandLine again(line.GetCommandString().c_str());
    EXPECT_EQ(again.GetWordCount(), 6);
    EXPECT_TRUE(again.GetStringValue(text, "label"));
    EXPECT_EQ(text, "two");

    TVX_CommandLine odd("x=abc y= 12");
    EXPECT_TRUE(odd.GetIntValue(value, "x"));
    // An entry with an equals sign counts as found even if no number follows, and the value
    // becomes 0.
    EXPECT_EQ(value, 0);
}

TEST(KZMString, FirstInternedNameOfARunIsZero)
{
    // A re-executed child runs only this test, so its first name is the first of its run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The && runs from left to right, so first is interned before second, and asking for first
    // again must not make a new number. Exit code 0 reports that all three held.
    EXPECT_EXIT(std::exit(string2int("first") == 0 && string2int("second") == 1 && string2int("first") == 0 ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

TEST(KZMString, InternedNames)
{
    int first = string2int("interned test command A");
    int second = string2int("interned test command B");
    // Other tests may have interned names before, so only the step between two new names is
    // checked, not their numbers.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(string2int("interned test command A"), first);
    EXPECT_STREQ(int2string(first), "interned test command A");
    EXPECT_STREQ(int2string(second), "interned test command B");
    EXPECT_EQ(int2string(-1), nullptr);
    // Numbers outside the range handed out, negative or too high, give null.
    EXPECT_EQ(int2string(second + 1000), nullptr);
}

}  // namespace
