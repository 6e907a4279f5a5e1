#pragma once

// The translator of the framework's own XML format.

#include "kvx2/src/FileTranslator.h"

namespace kvx {

class Module;

class KVX2_API NativeFileTranslatorXML : public NativeFileTranslator
{
public:
    static constexpr unsigned kId = 3000;
    static constexpr unsigned FileTranslatorId = kId;
    static FileTranslator* create() { return new NativeFileTranslatorXML; }
    static Status Register(Module& module);
    static Status Unregister(Module& module);

    unsigned getId() const override { return kId; }
    String name() const override { return L"Native KVX2 XML file translator"; }
    String extension() const override { return L"xml"; }
    String filter() const override { return L"XML Files|*.xml"; }
    const wchar_t* brief() const override { return L"TODO"; }
    const wchar_t* notes() const override { return L"TODO"; }
    Status loadFile(Database& database, Node* root, const String& path) override;
    /// Writes through a temporary file renamed over the target.
    Status saveFile(Database& database, const Nodes& nodes, const String& path, unsigned flags) override;
};

} // namespace kvx
