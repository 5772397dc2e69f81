/*
 * Turns a table number and an index into one of the fixed English texts built into the program,
 * such as body part names or a geometry path. Everything public goes through Lookup, which picks
 * the table, checks the index and answers with a pointer into constant data, or null when there is
 * no text. The callers differ in how they hand that on: getStringRes and its one-table forms
 * return a string, empty for null, while Mimic_GetStringRes and TVX_ResolveStringResReference
 * leave their target untouched and return false. Nothing here is changed at run time, so calls may
 * come in any order.
 */
#include "io/TVX_CR2StringResources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// One table: its texts by index, from `first` on without gaps.
struct StringTable {
    // The index that texts[0] answers to: 24 for table 1052, 1 for the others.
    int first;
    // Valid indices run from first to first + count - 1.
    int count;
    const char* const* texts;
};

// Body parts, from index 1.
constexpr const char* kTable1024[] = {
    "Body", "Head", "Neck", "Chest", "Abdomen", "Hip", "Left Thigh", "Left Shin", "Left Foot", "Right Thigh",
    "Right Shin", "Right Foot", "Left Shoulder", "Left Forearm", "Left Hand", "Right Shoulder", "Right Forearm",
    "Right Hand", "Left Collar", "Right Collar", "Jaw", "Left Pinky 1", "Left Pinky 2", "Left Pinky 3",
    "Right Pinky 1", "Right Pinky 2", "Right Pinky 3", "Left Ring 1", "Left Ring 2", "Left Ring 3", "Right Ring 1",
    "Right Ring 2", "Right Ring 3", "Left Mid 1", "Left Mid 2", "Left Mid 3", "Right Mid 1", "Right Mid 2",
    "Right Mid 3", "Left Index 1", "Left Index 2", "Left Index 3", "Right Index 1", "Right Index 2",
    "Right Index 3", "Left Thumb 1", "Left Thumb 2", "Left Thumb 3", "Right Thumb 1", "Right Thumb 2",
    "Right Thumb 3", "Left Toe", "Right Toe", "Neck 1", "Neck 2", "Right Finger 1", "Right Claw 1",
    "Right Finger 2", "Right Claw 2", "Right Finger 3", "Right Claw 3", "Left Finger 1", "Left Claw 1",
    "Left Finger 2", "Left Claw 2", "Left Finger 3", "Left Claw 3", "Right Toe 1", "Right Toe 2", "Left Toe 1",
    "Left Toe 2", "Tail 1", "Tail 2", "Tail 3", "Tail 4", "Left Up Arm", "Right Up Arm", "Left Wrist",
    "Right Wrist", "Lower Neck", "Upper Neck", "Left Leg", "Right Leg", "Left Ankle", "Right Ankle", "Waist",
    "Left Ear 1", "Right Ear 1", "Left Ear 2", "Right Ear 2", "Left Ear 3", "Right Ear 3", "Tail Fins",
    "Right Pect Fin", "Left Pect Fin", "Body 1", "Body 2", "Body 3", "Body 4", "Body 5", "Left Eye", "Right Eye",
    "InnerMatSphere", "outerMatSphere", "nullMatSphere",
};

// Cameras, from index 1.
constexpr const char* kTable1025[] = {
    "Main Camera", "Side Camera", "Top Camera", "Front Camera", "Posing Camera", "Dolly Camera",
    "Shadow Lite 1 Cam", "Shadow Lite 2 Cam", "Shadow Lite 3 Cam", "Right Camera", "Left Camera", "Face Camera",
    "LHand Camera", "RHand Camera", "Aux Camera", "Back Camera", "Bottom Camera", "Shadow Cam Lite 4",
};

// Props, from index 1.
constexpr const char* kTable1026[] = {
    "Ball", "Box", "Cane", "Stairs", "Torus", "Cyl", "Cone", "Square", "GROUND", "UNIVERSE",
};

// Lights, from index 1.
constexpr const char* kTable1027[] = {
    "Light 1", "Light 2", "Light 3",
};

// Parameter (dial) names, from index 1.
constexpr const char* kTable1028[] = {
    "Taper", "Twist", "Side-Side", "Bend", "Scale", "xScale", "yScale", "zScale", "xRotate", "yRotate", "zRotate",
    "xTrans", "yTrans", "zTrans", "Focal", "Pitch", "Yaw", "Roll", "Red", "Green", "Blue", "Intensity", "Turn",
    "Front-Back", "DollyX", "DollyY", "DollyZ", "Shadow", "Map Size", "PanX", "PanY", "Zoom", "xTranB", "yTranB",
    "yTranB", "xOffset", "yOffset", "zOffset", "xOrbit", "yOrbit", "zOrbit", "Hand Type", "BreastSize", "OriginX",
    "OriginY", "OriginZ", "Fatness", "Grasp", "Thumb Grasp", "Spread", "Curve", "curve", "Up-Down",
};

// Texture and bump map names, from index 1.
constexpr const char* kTable1029[] = {
    "No Bump", "Male Muscle Bump", "Female Muscle Bump", "None", "Male Muscle Texture", "Female Muscle Texture",
    "Ground Default Texture", "male casual texture", "female casual texture", "male nude texture",
    "female nude texture", "male business texture", "female business texture", "child nude texture",
    "child casual texture", "ground Default Texture", "angelfishmap", "biz man texture", "biz woman texture",
    "casual child texture", "casual man texture", "casual woman texture", "cat texture", "child hair texture",
    "dog texture", "dolphin texture", "female hair 1 texture", "female hair 2 texture", "female hair 3 texture",
    "female hair 4 texture", "female hair 5 texture", "frogmap", "hand texture", "horse texture", "lionmap",
    "male hair 1 texture", "male hair 2 texture", "male hair 3 texture", "male hair 4 texture",
    "male hair 5 texture", "nude child texture", "nude man texture", "nude woman texture", "raptor texture",
    "raptor texture", "wolfmap", "p4 man bump", "p4 man bump", "p4 man texture", "p4 man texture2", "p4 woman bump",
    "p4 woman bump", "p4 woman texture", "p4 woman texture2", "p4casboy", "p4casgirl", "p4infant", "p4nudboy",
    "p4nudgrl", "snakelo",
};

// Hand poses, from index 1.
constexpr const char* kTable1037[] = {
    "Relaxed", "Cupped", "Limp", "Quirky relaxed", "Greetings", "Flat", "Coupled", "Reach", "Taut", "Spread",
    "Push", "Scratch", "Scrape", "Gnarled", "Fist", "Pont", "Gun Point", "Peace", "Pinky Point", "OK",
};

// Geometry files, from index 24.
constexpr const char* kTable1052[] = {
    ":Runtime:Geometries:maleCasLo:maleCasLo.obj",
};

// Takes the array by reference so that its length N is deduced and the count follows the
// initialiser. An entry's place in its array is its index, so a text put in or taken out anywhere
// but at the end renumbers those behind it, and files refer to them by number.
template <size_t N>
constexpr StringTable Table(int first, const char* const (&texts)[N])
{
    return {first, static_cast<int>(N), texts};
}

// The pointer returned is to a string literal: it stays valid for the whole run and must not be
// freed.
const char* Lookup(int table, int index)
{
    StringTable found{};
    switch (table) {
    case 1024: found = Table(1, kTable1024); break;
    case 1025: found = Table(1, kTable1025); break;
    case 1026: found = Table(1, kTable1026); break;
    case 1027: found = Table(1, kTable1027); break;
    case 1028: found = Table(1, kTable1028); break;
    case 1029: found = Table(1, kTable1029); break;
    case 1037: found = Table(1, kTable1037); break;
    case 1052: found = Table(24, kTable1052); break;
    default: return nullptr;
    }
    // Both ends are tested before the subtraction below, so negative indices and 0 are turned away
    // too. Table 1027 has first 1 and count 3: 1 to 3 pass, while 4 is not below 1 + 3 and gives
    // null.
    if (index < found.first || index >= found.first + found.count) return nullptr;
    // For (1024, 6) this is texts[5], "Hip"; for (1052, 24) it is texts[0].
    return found.texts[index - found.first];
}

}  // namespace

std::string getStringRes1024(int index) { return getStringRes(1024, index); }
std::string getStringRes1025(int index) { return getStringRes(1025, index); }
std::string getStringRes1026(int index) { return getStringRes(1026, index); }
std::string getStringRes1027(int index) { return getStringRes(1027, index); }
std::string getStringRes1028(int index) { return getStringRes(1028, index); }
std::string getStringRes1029(int index) { return getStringRes(1029, index); }
std::string getStringRes1037(int index) { return getStringRes(1037, index); }
std::string getStringRes1052(int index) { return getStringRes(1052, index); }

std::string getStringRes(int table, int index)
{
    const char* text = Lookup(table, index);
    // A std::string must not be built from a null pointer, so a missing text becomes "". No table
    // holds an empty text, so an empty result means there was no entry.
    return text ? text : "";
}

bool Mimic_GetStringRes(char* buffer, int table, int index)
{
    const char* text = Lookup(table, index);
    // Both tests come before the first write, which is what keeps the buffer's old contents on
    // failure.
    if (!buffer || !text) return false;
    // Capped at 255, so the terminator below lands at buffer[255] at the furthest, the last of the
    // 256 characters the caller must provide.
    const size_t length = std::min(std::strlen(text), kTVX_StringResMaxLength);
    std::memcpy(buffer, text, length);
    // The copy above leaves out the literal's own terminator, and a cut text has none at that
    // point, so it is written here.
    buffer[length] = '\0';
    return true;
}

bool TVX_ResolveStringResReference(std::string& value)
{
    int table = 0, index = 0;
    // sscanf returns how many numbers it stored, so 2 means that the opening words, the comma and
    // both integers matched. The match is case-sensitive and starts at the first character: a
    // leading blank or quote makes it fail, which is why ConvertPoserPath blanks the quotes and
    // trims before calling.
    if (std::sscanf(value.c_str(), "GetStringRes(%d,%d)", &table, &index) != 2) return false;
    const char* text = Lookup(table, index);
    if (!text) return false;
    // Replaces the whole string, including whatever followed the reference: "GetStringRes(1024,6)"
    // becomes "Hip".
    value = text;
    return true;
}
