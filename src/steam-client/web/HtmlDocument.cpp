// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>

#include <climits>
#include <utility>

namespace Veyra::SteamClient {

HtmlDocument HtmlDocument::Parse(std::string_view html)
{
    HtmlDocument document;
    if (html.size() > static_cast<std::size_t>(INT_MAX)) {
        html = html.substr(0, static_cast<std::size_t>(INT_MAX));
    }
    // No network, no error output, recover what can be recovered.
    document.doc_ = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                   HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                       HTML_PARSE_COMPACT);
    return document;
}

HtmlDocument::~HtmlDocument()
{
    if (doc_) {
        xmlFreeDoc(doc_);
    }
}

HtmlDocument::HtmlDocument(HtmlDocument&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}

HtmlDocument& HtmlDocument::operator=(HtmlDocument&& other) noexcept
{
    if (this != &other) {
        if (doc_) {
            xmlFreeDoc(doc_);
        }
        doc_ = std::exchange(other.doc_, nullptr);
    }
    return *this;
}

std::vector<HtmlDocument::Node> HtmlDocument::SelectAll(const std::string& xpath, Node context) const
{
    std::vector<Node> nodes;
    if (!doc_) {
        return nodes;
    }
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
    if (!ctx) {
        return nodes;
    }
    if (context) {
        ctx->node = context;
    }
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            nodes.push_back(result->nodesetval->nodeTab[i]);
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return nodes;
}

HtmlDocument::Node HtmlDocument::SelectFirst(const std::string& xpath, Node context) const
{
    const auto nodes = SelectAll(xpath, context);
    return nodes.empty() ? nullptr : nodes.front();
}

std::string HtmlDocument::Text(Node node)
{
    if (!node) {
        return {};
    }
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::optional<std::string> HtmlDocument::Attribute(Node node, const char* name)
{
    if (!node) {
        return std::nullopt;
    }
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        return std::nullopt;
    }
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

std::vector<HtmlDocument::Node> HtmlDocument::ChildElements(Node node)
{
    std::vector<Node> children;
    for (Node child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            children.push_back(child);
        }
    }
    return children;
}

HtmlDocument::Node HtmlDocument::FirstChild(Node node)
{
    return node ? node->children : nullptr;
}

std::string HtmlDocument::OuterHtml(const HtmlDocument& document, Node node)
{
    if (!node || !document.doc_) {
        return {};
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    htmlNodeDump(buffer, document.doc_, node);
    std::string markup = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return markup;
}

std::string HtmlDocument::HasClasses(std::initializer_list<std::string_view> classes)
{
    std::string test;
    for (const std::string_view name : classes) {
        if (!test.empty()) {
            test += " and ";
        }
        test += "contains(concat(' ',normalize-space(@class),' '),' " + std::string(name) + " ')";
    }
    return test;
}

} // namespace Veyra::SteamClient
