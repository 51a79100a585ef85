#pragma once
// The props component as a shared library: opened with dlopen, reached through the C interface
// of src/props-api/tablegame_props.h (docs/props-component.md), and offered to the core as a
// PropsComponent that is called by operation name.

#include <memory>
#include <string>
#include <vector>

#include "ports/ports.h"
#include "props/props_component.h"

extern "C" {
struct tg_props_value;
}

namespace tg {

class PropsLibraryLoader : public PropsLoader {
  public:
    // Anything but a folder counts, so that Open can say why a FIFO or a device there is no
    // component.
    bool Exists(const std::string& path) override;
    // Null with a one-line reason when the file is missing, is refused before loading (the
    // rules of LibraryFile, platform/library_file.h, for the file and the folders from tree
    // down to it; no exported entry function), cannot be loaded, gives no entry, speaks another
    // interface version or refuses to create an instance.
    std::unique_ptr<PropsComponent> Open(const std::string& tree, const std::string& relative,
                                         PropsOpenFailure& failure) override;
};

// The library's component. Call converts the values both ways; a non-zero status (or anything
// thrown out of the library against the rules) makes it return false, with the reason in
// LastError().
class PropsLibraryComponent : public PropsComponent {
  public:
    ~PropsLibraryComponent() override;
    bool Call(const std::string& operation, std::vector<PropsValue>& args,
              PropsValue& result) override;
    const std::string& LastError() const { return lastError_; }

    struct Frame;  // the call that runs now (props_library.cpp)
    struct Impl;

  private:
    friend class PropsLibraryLoader;
    PropsLibraryComponent();
    std::unique_ptr<Impl> impl_;
    std::string lastError_;
};

// The host's view of one value for the component: fills view from value; texts keeps the
// pointers of a text array alive (it must outlive the view). An array whose cells do not match
// its shape is described as one dimension of the cells there are.
void DescribePropsValue(const PropsValue& value, tg_props_value& view,
                        std::vector<const char*>& texts);

}  // namespace tg
