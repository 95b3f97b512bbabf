#pragma once
// The text of a catalogue message as the control operations show it: looked up
// (which expands it) and passed once more through the expansion.
#include <map>
#include <string>

#include "branding/KVCustomMessages.h"

inline std::string CatalogueText(int id, const std::map<std::string, std::string>* extra = nullptr)
{
    KVCustomMessages& messages = KVCustomMessages::GetInstance();
    std::string text;
    messages.GetMessage(id, text);
    return messages.ExpandPlaceholders(text, extra);
}
