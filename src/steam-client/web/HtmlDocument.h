// SPDX-License-Identifier: GPL-3.0-or-later
// A parsed HTML page (libxml2's HTML parser, which recovers from broken markup) and the few
// queries the page readers need: elements by XPath, from the document or below an element, with
// their text, attributes, children and markup. Nodes are valid while the document lives. Not
// thread-safe; one document per reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace Veyra::SteamClient {

class HtmlDocument
{
public:
    using Node = _xmlNode*;

    // Never fails: markup that cannot be read gives an empty document.
    static HtmlDocument Parse(std::string_view html);
    ~HtmlDocument();
    HtmlDocument(HtmlDocument&&) noexcept;
    HtmlDocument& operator=(HtmlDocument&&) noexcept;

    // Elements matching the XPath expression, in document order; below `context` when given.
    std::vector<Node> SelectAll(const std::string& xpath, Node context = nullptr) const;
    Node SelectFirst(const std::string& xpath, Node context = nullptr) const;

    static std::string Text(Node node);
    static std::optional<std::string> Attribute(Node node, const char* name);
    static std::vector<Node> ChildElements(Node node);
    static Node FirstChild(Node node);
    static std::string OuterHtml(const HtmlDocument& document, Node node);

    // The XPath test of an element carrying every one of the classes ("a b" for class="x a b").
    static std::string HasClasses(std::initializer_list<std::string_view> classes);

private:
    HtmlDocument() = default;
    _xmlDoc* doc_ = nullptr;
};

} // namespace Veyra::SteamClient
