/*
 * Keeps the table from command name to plain function and runs commands by looking the name up in
 * it. Callers reach the shared table through TVX_GetNamedCommands, fill it with Register and then
 * use Call, which finds the function, records the name and hands over the event. The check-box
 * helpers at the end turn such an event into the new value of a flag.
 */
#include "TVX_NamedCommands.h"

#include "commands/TVX_CommandRecord.h"
#include "commands/TVX_DispatchGate.h"
#include "core/KZMEvent.h"

namespace {
constexpr int kUpdateWholeInterface = 15001;
}

const std::string& TVX_NamedCommandEvent::Tag(const std::string& name) const
{
    // Static, so the reference returned for a missing tag stays valid after the call.
    static const std::string none;
    for (const auto& [key, value] : tags)
        if (key == name) return value;
    return none;
}

void TVX_NamedCommandRegistry::Register(const std::string& name, TVX_NamedCommandFn command)
{
    // For "EventDispatch::Undo" the find gives 13 and substr(15) leaves "Undo". Find does not
    // strip, so look up the short name.
    const size_t qualifier = name.find("::");
    commands[qualifier == std::string::npos ? name : name.substr(qualifier + 2)] = command;
}

bool TVX_NamedCommandRegistry::Call(const std::string& name, TVX_NamedCommandEvent& event) const
{
    const TVX_NamedCommandFn command = Find(name);
    if (!command) return false;
    // Unknown names have already returned, so they are not recorded.
    TVX_RecordNamedCommand(name);
    command(event);
    return true;
}

bool TVX_NamedCommandRegistry::Call(const std::string& name, int id) const
{
    TVX_NamedCommandEvent event;
    event.id = id;
    return Call(name, event);
}

TVX_NamedCommandFn TVX_NamedCommandRegistry::Find(const std::string& name) const
{
    const auto found = commands.find(name);
    return found == commands.end() ? nullptr : found->second;
}

std::vector<std::string> TVX_NamedCommandRegistry::Names() const
{
    std::vector<std::string> names;
    names.reserve(commands.size());
    for (const auto& entry : commands) names.push_back(entry.first);
    return names;
}

TVX_NamedCommandRegistry& TVX_GetNamedCommands()
{
    static TVX_NamedCommandRegistry registry;
    return registry;
}

TVX_DispatchGate& TVX_NamedCommandGate()
{
    static TVX_DispatchGate gate;
    return gate;
}

bool TVX_NamedCommandsEnabled() { return TVX_NamedCommandGate().IsEnabled(); }

bool TVX_CheckboxValue(const TVX_NamedCommandEvent& event, bool current)
{
    if (event.fromWidget) return event.IsChecked();
    KZMEvents_PushEvent(kUpdateWholeInterface);
    return !current;
}

void TVX_CheckboxApply(const TVX_NamedCommandEvent& event, bool& value) { value = TVX_CheckboxValue(event, value); }

bool TVX_MultiObjectCheckbox::Next(bool current)
{
    if (!decided) {
        // Runs once per walk, so a call by name queues 15001 a single time however many objects
        // follow.
        value = TVX_CheckboxValue(event, current);
        decided = true;
    }
    return value;
}
