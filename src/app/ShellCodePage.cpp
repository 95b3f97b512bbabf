#include "app/ShellCodePage.h"

#include "alerts/AlertAttention.h"
#include "framework/Win.h"

std::size_t CutInShellCodePage(const std::string& text, std::size_t maxBytes) {
    if (::GetACP() == CP_UTF8) return alerts::Utf8Cut(text, maxBytes);
    return alerts::LeadByteCut(text, maxBytes, [](unsigned char c) { return ::IsDBCSLeadByte(c) != FALSE; });
}
