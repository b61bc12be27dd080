// The MSXML object model used for the setup project and the install-root list.
#include "config/xml_archive.h"

#include <oleauto.h>

#include <cwchar>
#include <new>

#include "base/com.h"
#include "base/path.h"
#include "base/strings.h"

const CLSID kClsidDomDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace config {

// Blank or whitespace-only text yields 0, not `fallback`, because only empty text returns early;
// for example "  12" gives 12.
int ParseInt(std::wstring_view text, int fallback) {
    if (text.empty())
        return fallback;
    size_t start = text.find_first_not_of(L" \t");
    std::wstring rest(start == std::wstring_view::npos ? std::wstring_view() : text.substr(start));
    // A hex form takes "0x" plus one to eight digits, so "0x1F" gives 31; a longer one falls
    // through to decimal parsing, which stops at the 'x' and gives 0.
    if (rest.size() >= 3 && rest.size() <= 10 && rest[0] == L'0' &&
        (rest[1] == L'x' || rest[1] == L'X'))
        return static_cast<int>(wcstoul(rest.c_str() + 2, nullptr, 16));
    return static_cast<int>(wcstol(rest.c_str(), nullptr, 10));
}

HKEY RootKeyFromName(std::wstring_view name) {
    struct RootName {
        const wchar_t* name;
        HKEY key;
    };
    static const RootName kRoots[] = {
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKEY_USERS", HKEY_USERS},
        {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    // Names are compared after base::ToUpper, so "hkey_current_user" matches; any name not in the
    // table gives HKEY_LOCAL_MACHINE.
    std::wstring upper = base::ToUpper(name);
    for (const RootName& root : kRoots) {
        if (upper == root.name)
            return root.key;
    }
    return HKEY_LOCAL_MACHINE;
}

int MessageFromName(std::wstring_view name) {
    // Matching is exact and case-sensitive; every other name, empty included, gives WM_CLOSE.
    if (name == L"WM_QUIT")
        return WM_QUIT;
    if (name == L"WM_COMMAND")
        return WM_COMMAND;
    return WM_CLOSE;
}

}  // namespace config

// ---- CXMLArchiveItem

CXMLArchiveItem::CXMLArchiveItem(base::ComPtr<IXMLDOMElement> element)
    : element_(std::move(element)) {
    // node_ serves Children; if this query fails it stays null and Children returns an empty list.
    if (element_)
        element_->QueryInterface(IID_IXMLDOMNode, node_.PutVoid());
}

bool CXMLArchiveItem::GetText(const wchar_t* attribute, std::wstring& text,
                              const wchar_t* fallback) const {
    // Every false return leaves `text` holding the fallback, or empty when none is given.
    text = fallback ? fallback : L"";
    if (!element_ || !attribute)
        return false;
    base::Bstr name(attribute);
    base::Variant value;
    // A missing attribute comes back as S_FALSE, so only S_OK with a string value counts as
    // present.
    if (element_->getAttribute(name.Get(), value.Put()) != S_OK || value.Get().vt != VT_BSTR)
        return false;
    text = value.Get().bstrVal ? value.Get().bstrVal : L"";
    return true;
}

bool CXMLArchiveItem::GetInt(const wchar_t* attribute, int& value, int fallback) const {
    std::wstring text;
    bool present = GetText(attribute, text, L"");
    // A present but non-numeric value such as "abc" gives 0, while a present empty value gives
    // `fallback`.
    value = present ? config::ParseInt(text, fallback) : fallback;
    return present;
}

CXMLArchiveItemList CXMLArchiveItem::Children(const wchar_t* tag) const {
    if (!node_ || !tag)
        return {};
    base::Bstr pattern(tag);
    base::ComPtr<IXMLDOMNodeList> list;
    // selectNodes evaluates `tag` as an XPath pattern relative to this element.
    if (node_->selectNodes(pattern.Get(), list.Put()) != S_OK)
        return {};
    return CXMLArchiveItemList(std::move(list));
}

// ---- CXMLArchiveItemList

CXMLArchiveItemList::CXMLArchiveItemList(base::ComPtr<IXMLDOMNodeList> list)
    : list_(std::move(list)) {
    long length = 0;
    // count_ is set only when the list reports a positive length.
    if (list_ && list_->get_length(&length) == S_OK && length > 0)
        count_ = static_cast<int>(length);
}

CXMLArchiveItem CXMLArchiveItemList::Item(int index) const {
    if (!list_ || index < 0 || index >= count_)
        return {};
    base::ComPtr<IXMLDOMNode> node;
    if (list_->get_item(index, node.Put()) != S_OK || !node)
        return {};
    base::ComPtr<IXMLDOMElement> element;
    // Nodes that are not elements, such as text or comments, yield an empty item.
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, element.PutVoid())))
        return {};
    return CXMLArchiveItem(std::move(element));
}

// ---- CXMLArchive

HRESULT CXMLArchive::Open(const std::wstring& path, bool createNew,
                          const wchar_t* processingInstruction) {
    // Clearing the document first means any failure below leaves no document, although path_, the
    // instruction and created_ are already updated.
    document_.Reset();
    path_ = path;
    processingInstruction_ = processingInstruction ? processingInstruction : L"";
    created_ = createNew;

    base::ComPtr<IUnknown> unknown;
    HRESULT hr =
        CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.PutVoid());
    if (FAILED(hr))
        return hr;
    hr = OleRun(unknown.Get());
    if (FAILED(hr))
        return hr;
    base::ComPtr<IXMLDOMDocument> document;
    hr = unknown->QueryInterface(IID_IXMLDOMDocument, document.PutVoid());
    if (FAILED(hr))
        return hr;
    // These settings take effect on the load below, so they must precede it.
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    // Synchronous loading makes load return only after parsing has finished, so `loaded` is final.
    document->put_async(VARIANT_FALSE);
    // The documents are self-contained: a DTD that names outside entities must not make the
    // parser fetch files or URLs, and nothing here is validated against a schema.
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);

    // A new document starts with only the xml processing instruction built from
    // `processingInstruction`.
    if (createNew) {
        base::Bstr target(L"xml");
        base::Bstr data(processingInstruction_.c_str());
        base::ComPtr<IXMLDOMProcessingInstruction> instruction;
        hr = document->createProcessingInstruction(target.Get(), data.Get(), instruction.Put());
        if (FAILED(hr))
            return hr;
        base::ComPtr<IXMLDOMNode> added;
        hr = document->appendChild(instruction.Get(), added.Put());
        if (FAILED(hr))
            return hr;
    } else if (path::FileExists(path)) {
        base::Bstr file(path.c_str());
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        source.bstrVal = file.Get();  // still owned by `file`
        VARIANT_BOOL loaded = VARIANT_FALSE;
        hr = document->load(source, &loaded);
        // A parse error is reported as E_FAIL, not as the parser's own result.
        if (FAILED(hr) || loaded != VARIANT_TRUE)
            return E_FAIL;
    }
    // A path that does not exist still succeeds here and leaves an empty document.
    document_ = std::move(document);
    return S_OK;
}

CXMLArchiveItemList CXMLArchive::Select(const wchar_t* path) const {
    if (!document_ || !path)
        return {};
    base::Bstr name(path);
    base::ComPtr<IXMLDOMNodeList> list;
    // This matches elements by tag name anywhere in the document, in document order, rather than
    // by XPath.
    if (document_->getElementsByTagName(name.Get(), list.Put()) != S_OK)
        return {};
    return CXMLArchiveItemList(std::move(list));
}

CXMLArchiveItem CXMLArchive::SelectFirst(const wchar_t* path) const {
    // When nothing matches, the result is an empty item.
    return Select(path).Item(0);
}
