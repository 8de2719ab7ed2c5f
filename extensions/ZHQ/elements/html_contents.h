// The small content elements that flowing HTML is built from: text, an image, a link around
// other content, a div with children, and an image shown as the background of the table cell
// that holds it. Exporters make them, nest them and write the outermost into the page's stream;
// each writes its own markup, then what it holds.
//
// Every element carries its own reference count, 1 after construction; each holder (a div, a
// link, a table cell) takes a reference of its own, and the last Release destroys the element.
//
// What the elements write comes from documents: text goes out escaped and every attribute value
// (link targets, titles, image sources, class names, ids) escaped, so that no document text can
// add markup; a link target with a scripting scheme is not written as a link address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CStr;
class TStream;

class IHTMLContents {
public:
    // Writes the element and what it holds.
    virtual void Write(TStream* stream) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    virtual ~IHTMLContents() = default;
};

// Elements that add to the start tag of the table cell that holds them; the table writer finds
// it on a cell's content by a dynamic cast and calls WriteCellStyle, then WriteCellAttributes,
// before it ends the start tag.
class IHTMLTableCellContents {
public:
    // Attributes into the cell's start tag; true when it wrote any.
    virtual bool WriteCellAttributes(TStream* stream) = 0;
    // A style attribute into the cell's start tag; true when it wrote one.
    virtual bool WriteCellStyle(TStream* stream) = 0;

protected:
    virtual ~IHTMLTableCellContents() = default;
};

// The reference count every element shares.
class XHTMLContents : public IHTMLContents {
public:
    XHTMLContents() = default;
    XHTMLContents(const XHTMLContents&) = delete;
    XHTMLContents& operator=(const XHTMLContents&) = delete;

    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

protected:
    ~XHTMLContents() override = default;

private:
    int32_t refCount = 1;
};

// A piece of document text, written escaped.
class XHTMLText final : public XHTMLContents {
public:
    explicit XHTMLText(const CStr* text);
    explicit XHTMLText(std::u16string text) : text(std::move(text)) {}
    void Write(TStream* stream) override;

private:
    std::u16string text;
};

class XHTMLImage : public XHTMLContents {
public:
    XHTMLImage() = default;
    // The file name or address of the image, UTF-8.
    void SetSource(std::string_view source) { this->source = source; }
    // 0 leaves the width or the height out.
    void SetSize(int32_t width, int32_t height);
    const std::string& Source() const { return source; }
    void Write(TStream* stream) override;

protected:
    std::string source;
    int32_t width = 0;
    int32_t height = 0;
};

// A PNG shown as the background of the cell that holds it: it writes nothing into the cell's
// content, but an id into the cell's start tag whose style rule shows the image.
class XHTMLDirectPNGImage final : public XHTMLImage, public IHTMLTableCellContents {
public:
    void Write(TStream*) override {}
    // Registers the source as a background image the first time (the id is made once) and
    // writes the id attribute.
    bool WriteCellAttributes(TStream* stream) override;
    bool WriteCellStyle(TStream*) override { return false; }
    const std::string& Id() const { return id; }

private:
    std::string id;
};

class XHTMLHyperlink final : public XHTMLContents {
public:
    // The link address, UTF-8.
    explicit XHTMLHyperlink(std::string_view target) : target(target) {}
    void SetTitle(std::string_view title) { this->title = title; }
    // Takes a reference to the new content and lets go of the old one; null for none.
    void SetContent(IHTMLContents* content);
    void Write(TStream* stream) override;

private:
    ~XHTMLHyperlink() override;

    std::string target;
    std::string title;
    IHTMLContents* content = nullptr;
};

class XHTMLDiv final : public XHTMLContents {
public:
    // The class name may be empty.
    explicit XHTMLDiv(std::string_view className) : className(className) {}
    // Appends the element with a reference of the div's own.
    void AddContents(IHTMLContents* element);
    void Write(TStream* stream) override;

private:
    ~XHTMLDiv() override;

    std::string className;
    std::vector<IHTMLContents*> children;
};

// A link address as it may be written: one whose scheme runs script where the page is shown
// (javascript:, vbscript:, data:) becomes "#".
std::string HTMLSafeLinkTarget(std::string_view target);
