// Parse time of the largest configuration files the loader accepts: every
// shape of document that pushes one of the pre-scan's bounds up to its limit,
// filled to the file size limit, parsed as the loader parses a file read from
// disk. Prints one line per shape and the slowest. Portable: built natively
// and for Windows.
//
//   kvbench_parse [rounds]     (default 3; the figure is the slowest round)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "branding/ConfigText.h"

namespace {

// The shortest distinct attribute names: a to Z, then two letters.
std::string ShortestName(size_t index)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const size_t n = sizeof kLetters - 1;
    if (index < n) return std::string(1, kLetters[index]);
    index -= n;
    return std::string(1, kLetters[index / n % n]) + kLetters[index % n];
}

// Attribute names that differ only at the end: TinyXML's duplicate check then
// compares each pair over their whole length.
std::string AttributeName(size_t index, size_t length)
{
    char tail[16];
    std::snprintf(tail, sizeof tail, "%05zu", index);
    return std::string(length > 5 ? length - 5 : 0, 'a') + tail;
}

// Elements of kMaxXmlAttributes attributes each, names of nameLength (0: the
// shortest), under
// one root, as many as fit in the size limit.
std::string MostAttributes(size_t nameLength)
{
    std::string element = "<e";
    for (size_t i = 0; i < kMaxXmlAttributes; ++i)
        element += " " + (nameLength == 0 ? ShortestName(i) : AttributeName(i, nameLength)) + "=''";
    element += "/>";
    // As many as the limit of attributes in all takes, then text to fill the file.
    std::string xml = "<r>";
    for (size_t all = kMaxXmlAttributes;
         all <= kMaxXmlTags && xml.size() + element.size() + 4 <= kMaxConfigFileBytes; all += kMaxXmlAttributes)
        xml += element;
    return xml + std::string(kMaxConfigFileBytes - xml.size() - 4, 'x') + "</r>";
}

// As many tags as the limit takes, each element with text to fill the file.
std::string MostTags()
{
    const size_t elements = kMaxXmlTags / 2 - 1;
    const size_t room = (kMaxConfigFileBytes - 16) / elements;  // bytes per element
    const std::string element = "<e>" + std::string(room - 7, 'x') + "</e>";
    std::string xml = "<r>";
    for (size_t i = 0; i < elements; ++i)
        xml += element;
    return xml + "</r>";
}

// Nesting to the limit, again and again, as far as the tag limit goes, then
// text to fill the file.
std::string DeepestNesting()
{
    std::string block;
    for (size_t i = 0; i < kMaxXmlNesting - 1; ++i)
        block += "<n a='1'>";
    for (size_t i = 0; i < kMaxXmlNesting - 1; ++i)
        block += "</n>";
    const size_t blockTags = 2 * (kMaxXmlNesting - 1);
    std::string xml = "<r>";
    for (size_t tags = 2; tags + blockTags <= kMaxXmlTags; tags += blockTags)
        xml += block;
    return xml + std::string(kMaxConfigFileBytes - xml.size() - 4, 'x') + "</r>";
}

// One element of long text, the plainest large file.
std::string OneLongText()
{
    return "<r>" + std::string(kMaxConfigFileBytes - 8, 'x') + "</r>";
}

double ParseSeconds(const std::string& xml, bool& accepted)
{
    TiXmlDocument document;
    const auto start = std::chrono::steady_clock::now();
    accepted = ParseXmlText(document, xml);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    struct Shape {
        const char* name;
        std::string xml;
    };
    const Shape shapes[] = {
        {"most attributes, shortest names", MostAttributes(0)},
        {"most attributes, names of 6", MostAttributes(6)},
        {"most attributes, names of 64", MostAttributes(64)},
        {"most attributes, names of 1024", MostAttributes(1024)},
        {"most tags", MostTags()},
        {"deepest nesting", DeepestNesting()},
        {"one long text", OneLongText()},
    };
    double slowest = 0;
    bool allAccepted = true;
    for (const Shape& shape : shapes) {
        double worst = 0;
        bool accepted = false;
        for (int r = 0; r < rounds; ++r)
            worst = std::max(worst, ParseSeconds(shape.xml, accepted));
        const XmlShape scanned = ScanXmlShape(shape.xml);
        std::printf("%-32s %8zu bytes, %6zu tags, %3zu attributes, depth %3zu: %s, %.3f s\n", shape.name,
                    shape.xml.size(), scanned.tags, scanned.mostAttributes, scanned.depth,
                    accepted ? "accepted" : "REFUSED", worst);
        allAccepted = allAccepted && accepted && shape.xml.size() <= kMaxConfigFileBytes;
        slowest = std::max(slowest, worst);
    }
    std::printf("slowest accepted 4 MiB file: %.3f s\n", slowest);
    return allAccepted ? 0 : 1;
}
