/*
 * Runs a props component that lives in a shared library behind a C interface. Open checks the
 * file, loads it, fetches its entry, compares versions and creates one instance; Call then lends
 * the component views of the arguments and the result. The component changes values through the
 * host's setter functions, which find the real value through the Frame of the running call. A
 * Frame is set just while create or call runs, so a setter used at another time gets
 * TG_PROPS_E_TARGET. Setters turn exceptions into status codes, and an exception leaving create or
 * call becomes a failure with a reason.
 */
#include "platform/props_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/library_file.h"
#include "props-api/tablegame_props.h"

namespace tg {

namespace {

// A component's argument or result as the host keeps it while a call runs.
struct Slot {
    // Points at the caller's own argument or result, not at a copy, so what a setter stores
    // reaches the caller at once.
    PropsValue* value = nullptr;
    std::vector<const char*> texts;  // the cell pointers of a text array's view
};

// cols == 0 marks a one-dimensional array of rows cells: 5 and 0 give 5, 2 and 3 give 6. Neither
// may be negative, since the cast would make a huge size_t of it.
std::size_t CellCount(int32_t rows, int32_t cols) {
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols == 0 ? 1 : cols);
}

template <class T>
void DescribeArray(const PropsArray<T>& a, tg_props_value& view) {
    const bool shaped = a.Rows >= 0 && a.Cols >= 0 && CellCount(a.Rows, a.Cols) == a.Cells.size();
    if (shaped) {
        view.rows = a.Rows;
        view.cols = a.Cols;
    } else {  // a shape that does not fit its cells: one dimension of the cells there are
        // For example 2 x 3 with only 5 cells is shown as rows 5, cols 0, so a component that
        // walks the shape stays within the cells.
        view.rows = static_cast<int32_t>(
            std::min<std::size_t>(a.Cells.size(), std::numeric_limits<int32_t>::max()));
        view.cols = 0;
    }
}

}  // namespace

// The view borrows: its pointers lead into value and texts, so it holds only until either of them
// changes. Set therefore describes its target again after each replacement.
void DescribePropsValue(const PropsValue& value, tg_props_value& view,
                        std::vector<const char*>& texts) {
    view = tg_props_value{};
    texts.clear();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                view.kind = TG_PROPS_EMPTY;
            } else if constexpr (std::is_same_v<T, int32_t>) {
                view.kind = TG_PROPS_INT32;
                view.int_value = v;
            } else if constexpr (std::is_same_v<T, bool>) {
                view.kind = TG_PROPS_BOOL;
                view.int_value = v ? 1 : 0;
            } else if constexpr (std::is_same_v<T, double>) {
                view.kind = TG_PROPS_DOUBLE;
                view.double_value = v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                view.kind = TG_PROPS_TEXT;
                view.text = v.c_str();
                view.text_size = v.size();
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                view.kind = TG_PROPS_BYTES;
                view.bytes = v.data();
                view.byte_count = v.size();
            } else if constexpr (std::is_same_v<T, PropsPicture>) {
                view.kind = TG_PROPS_PICTURE;
                view.bytes = v.Encoded.data();
                view.byte_count = v.Encoded.size();
            } else if constexpr (std::is_same_v<T, PropsArray<int32_t>>) {
                view.kind = TG_PROPS_INT32_ARRAY;
                DescribeArray(v, view);
                view.ints = v.Cells.data();
            } else if constexpr (std::is_same_v<T, PropsArray<double>>) {
                view.kind = TG_PROPS_DOUBLE_ARRAY;
                DescribeArray(v, view);
                view.doubles = v.Cells.data();
            } else if constexpr (std::is_same_v<T, PropsArray<std::string>>) {
                view.kind = TG_PROPS_TEXT_ARRAY;
                DescribeArray(v, view);
                texts.reserve(v.Cells.size());
                for (const std::string& cell : v.Cells) texts.push_back(cell.c_str());
                view.texts = texts.data();
            }
        },
        value);
}

struct PropsLibraryComponent::Frame {
    tg_props_value* views = nullptr;  // argc argument views, then the result's
    std::size_t argc = 0;
    std::vector<Slot> slots;          // the same order
    std::string error;
};

// Owns the library, the instance and the host table. The component is given the address of host,
// whose host_data leads back here, so an Impl must keep one address for life; it is held by
// unique_ptr and not moved.
struct PropsLibraryComponent::Impl {
    void* library = nullptr;
    const tg_props_entry* entry = nullptr;
    void* instance = nullptr;
    tg_props_host host{};
    std::string path;
    std::unique_ptr<LibraryFile> file;  // what the library was loaded from
    Frame* frame = nullptr;  // the call (or create) that runs now

    static Impl& Of(const tg_props_host* h) { return *static_cast<Impl*>(h->host_data); }

    // The slot of a value of the running call, or null.
    Slot* SlotOf(const tg_props_value* target) {
        if (!frame || !target) return nullptr;
        // std::less orders even pointers that do not belong to one array, which plain < does not
        // promise, so a foreign target can be told apart.
        const std::less<const tg_props_value*> before;
        const tg_props_value* first = frame->views;
        // slots counts the result too, so with 2 arguments the range is views[0] to views[2].
        // During create there are no slots, the range is empty and no target matches.
        const tg_props_value* end = frame->views + frame->slots.size();
        if (before(target, first) || !before(target, end)) return nullptr;
        return &frame->slots[static_cast<std::size_t>(target - first)];
    }

    // Replaces the target's value with make()'s and describes it afresh.
    template <class Make>
    static int32_t Set(const tg_props_host* h, tg_props_value* target, Make&& make) {
        Impl& self = Of(h);
        Slot* slot = self.SlotOf(target);
        if (!slot) return TG_PROPS_E_TARGET;
        // No exception may cross the C interface, so each becomes a status. If make throws, the
        // assignment is not reached and the old value and its view still stand.
        try {
            PropsValue fresh = make();  // copied before the old value (maybe its source) goes
            *slot->value = std::move(fresh);
            // The pointers in the old view died with the old value. The new ones go into the same
            // view, so a component must read it again after a setter.
            DescribePropsValue(*slot->value, *target, slot->texts);
        } catch (const std::bad_alloc&) {
            return TG_PROPS_E_MEMORY;
        } catch (...) {
            return TG_PROPS_E_VALUE;
        }
        return TG_PROPS_OK;
    }

    static bool ShapeOk(int32_t rows, int32_t cols, const void* cells) {
        if (rows < 0 || cols < 0) return false;
        const std::size_t n = CellCount(rows, cols);
        // 1 << 26 is 67108864 cells: 8192 x 8192 just passes, one more row does not.
        if (n > (std::size_t{1} << 26)) return false;  // no sensible value is that large
        return n == 0 || cells != nullptr;
    }

    template <class T>
    static PropsArray<T> ArrayOf(int32_t rows, int32_t cols, const T* cells) {
        PropsArray<T> a;
        a.Rows = rows;
        a.Cols = cols;
        const std::size_t n = CellCount(rows, cols);
        if (n) a.Cells.assign(cells, cells + n);
        return a;
    }

    static int32_t SetEmpty(const tg_props_host* h, tg_props_value* t) {
        return Set(h, t, [] { return PropsValue{}; });
    }
    static int32_t SetInt(const tg_props_host* h, tg_props_value* t, int32_t v) {
        return Set(h, t, [v] { return PropsValue{v}; });
    }
    static int32_t SetBool(const tg_props_host* h, tg_props_value* t, int32_t v) {
        // The comparison also picks the bool alternative; a bare v would be stored as an int32.
        return Set(h, t, [v] { return PropsValue{v != 0}; });
    }
    static int32_t SetDouble(const tg_props_host* h, tg_props_value* t, double v) {
        return Set(h, t, [v] { return PropsValue{v}; });
    }
    static int32_t SetText(const tg_props_host* h, tg_props_value* t, const char* s,
                           std::size_t n) {
        if (!s && n) return TG_PROPS_E_VALUE;
        return Set(h, t, [s, n] {
            // The text ends at the first NUL or after n bytes, whichever comes first: the five
            // bytes a, b, NUL, c, d are stored as "ab". With the right n, s needs no closing NUL.
            return PropsValue{n ? std::string(s, strnlen(s, n)) : std::string()};
        });
    }
    static int32_t SetBytes(const tg_props_host* h, tg_props_value* t, const uint8_t* d,
                            std::size_t n) {
        if (!d && n) return TG_PROPS_E_VALUE;
        return Set(h, t, [d, n] { return PropsValue{n ? std::vector<uint8_t>(d, d + n) : std::vector<uint8_t>()}; });
    }
    static int32_t SetPicture(const tg_props_host* h, tg_props_value* t, const uint8_t* d,
                              std::size_t n) {
        if (!d && n) return TG_PROPS_E_VALUE;
        return Set(h, t, [d, n] {
            PropsPicture p;
            if (n) p.Encoded.assign(d, d + n);
            return PropsValue{std::move(p)};
        });
    }
    static int32_t SetIntArray(const tg_props_host* h, tg_props_value* t, int32_t rows,
                               int32_t cols, const int32_t* cells) {
        if (!ShapeOk(rows, cols, cells)) return TG_PROPS_E_VALUE;
        // The lambda holds only the pointer; the cells are copied when Set runs it, before this
        // function returns, so the component may free them afterwards.
        return Set(h, t, [=] { return PropsValue{ArrayOf(rows, cols, cells)}; });
    }
    static int32_t SetDoubleArray(const tg_props_host* h, tg_props_value* t, int32_t rows,
                                  int32_t cols, const double* cells) {
        if (!ShapeOk(rows, cols, cells)) return TG_PROPS_E_VALUE;
        return Set(h, t, [=] { return PropsValue{ArrayOf(rows, cols, cells)}; });
    }
    static int32_t SetTextArray(const tg_props_host* h, tg_props_value* t, int32_t rows,
                                int32_t cols, const char* const* cells) {
        if (!ShapeOk(rows, cols, cells)) return TG_PROPS_E_VALUE;
        return Set(h, t, [=] {
            PropsArray<std::string> a;
            a.Rows = rows;
            a.Cols = cols;
            const std::size_t n = CellCount(rows, cols);
            a.Cells.reserve(n);
            // Cells come without a length, so each must end in a NUL; a null cell becomes an empty
            // text.
            for (std::size_t i = 0; i < n; ++i) a.Cells.emplace_back(cells[i] ? cells[i] : "");
            return PropsValue{std::move(a)};
        });
    }
    static int32_t SetError(const tg_props_host* h, const char* message) {
        Impl& self = Of(h);
        // Needs a running call but no target, which is why it also works during create. A later
        // message replaces an earlier one.
        if (!self.frame) return TG_PROPS_E_TARGET;
        try {
            std::string line = message ? message : "";
            // One line for the log.
            for (char& c : line)
                if (c == '\n' || c == '\r') c = ' ';
            self.frame->error = std::move(line);
        } catch (...) {
            return TG_PROPS_E_MEMORY;
        }
        return TG_PROPS_OK;
    }

    Impl() {
        host.abi_version = TG_PROPS_ABI_VERSION;
        host.host_data = this;
        host.set_empty = &SetEmpty;
        host.set_int = &SetInt;
        host.set_bool = &SetBool;
        host.set_double = &SetDouble;
        host.set_text = &SetText;
        host.set_bytes = &SetBytes;
        host.set_picture = &SetPicture;
        host.set_int_array = &SetIntArray;
        host.set_double_array = &SetDoubleArray;
        host.set_text_array = &SetTextArray;
        host.set_error = &SetError;
    }

    // Teardown has a fixed order: destroy is code inside the library, so it must run before
    // dlclose, and AfterUnload follows the closing. Open sets file before dlopen, so it is there
    // whenever library is.
    ~Impl() {
        if (instance && entry) {
            try {
                entry->destroy(instance);
            } catch (...) {
            }
        }
        if (library) {
            dlclose(library);
            file->AfterUnload();
        }
    }
};

PropsLibraryComponent::PropsLibraryComponent() : impl_(std::make_unique<Impl>()) {}

PropsLibraryComponent::~PropsLibraryComponent() = default;

// Setters write straight into args and result, so a failed call is not rolled back: what was set
// before the failure stays.
bool PropsLibraryComponent::Call(const std::string& operation, std::vector<PropsValue>& args,
                                 PropsValue& result) {
    Impl& impl = *impl_;
    lastError_.clear();
    if (impl.frame) {  // the component cannot call back into the host's calls
        lastError_ = operation + ": called while another call runs";
        return false;
    }
    // The count travels as an int32, and one place is kept for the result's view.
    if (args.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1)) {
        lastError_ = operation + ": too many arguments";
        return false;
    }
    result = PropsValue{};
    Frame frame;
    std::vector<tg_props_value> views(args.size() + 1);
    frame.views = views.data();
    frame.argc = args.size();
    // Sized before any pointer is handed out: SlotOf matches views and slots by index, and a text
    // array's view points into its slot's texts, so neither vector may grow during the call.
    frame.slots.resize(args.size() + 1);
    for (std::size_t i = 0; i <= args.size(); ++i) {
        Slot& slot = frame.slots[i];
        slot.value = i < args.size() ? &args[i] : &result;
        DescribePropsValue(*slot.value, views[i], slot.texts);
    }

    int32_t status = TG_PROPS_FAILED;
    // Set just before the component runs and cleared right after, also when it throws: frame is on
    // this stack, and a pointer left behind would dangle.
    impl.frame = &frame;
    try {
        status = impl.entry->call(impl.instance, operation.c_str(),
                                  args.empty() ? nullptr : views.data(),
                                  static_cast<int32_t>(args.size()), &views[args.size()]);
    } catch (...) {
        frame.error = "an exception left the component";
        status = TG_PROPS_FAILED;
    }
    impl.frame = nullptr;
    // A message given through set_error is dropped when the status is TG_PROPS_OK.
    if (status == TG_PROPS_OK) return true;
    lastError_ = operation + " failed" + (frame.error.empty() ? "" : ": " + frame.error);
    std::fprintf(stderr, "props: %s\n", lastError_.c_str());
    return false;
}

bool PropsLibraryLoader::Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Early returns clean up through the unique_ptrs: after dlopen, ~Impl closes the library.
// FileRefused is set only by the two checks made before loading; other failures carry just a
// reason.
std::unique_ptr<PropsComponent> PropsLibraryLoader::Open(const std::string& tree, const std::string& relative,
                                                         PropsOpenFailure& failure) {
    failure = PropsOpenFailure{};
    std::string& whyNot = failure.Why;
    const std::string path = (tree.ends_with('/') ? tree : tree + "/") + relative;
    if (!Exists(path)) {
        whyNot = "no props component at " + path;
        return nullptr;
    }
    // Loaded from the descriptor the check read, so the file loaded is the file checked.
    auto file = std::make_unique<LibraryFile>(tree, relative);
    if (!file->Ok()) {
        whyNot = "cannot load " + path + ": " + file->Why();
        failure.FileRefused = true;
        return nullptr;
    }
    // dlopen runs the library's constructors: a library that does not even export the entry
    // is no props component, and none of its code may run in the table.
    if (const std::string why = file->WhyNotExporting(TG_PROPS_ENTRY_SYMBOL); !why.empty()) {
        whyNot = path + " is not a props component (" + why + ")";
        failure.FileRefused = true;
        return nullptr;
    }
    // make_unique cannot reach the private constructor; this loader can, as a friend.
    std::unique_ptr<PropsLibraryComponent> component(new PropsLibraryComponent());
    PropsLibraryComponent::Impl& impl = *component->impl_;
    impl.path = path;
    const std::string loadName = file->LoadName();
    impl.file = std::move(file);
    // Clears an error left by earlier dl calls, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded after it.
    impl.library = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!impl.library) {
        const char* e = dlerror();
        std::string why = e ? e : "unknown error";
        // The loader names the file as it opened it; the log names it as the table knows it.
        if (const std::string name = loadName + ": "; why.starts_with(name)) why.erase(0, name.size());
        whyNot = "cannot load " + path + ": " + why;
        return nullptr;
    }
    // The entry and its version come first: nothing else of the component is called before
    // they are known to be what this table speaks.
    auto getEntry = reinterpret_cast<tg_props_get_entry_fn>(dlsym(impl.library, TG_PROPS_ENTRY_SYMBOL));
    if (!getEntry) {
        whyNot = path + " is not a props component (no " TG_PROPS_ENTRY_SYMBOL ")";
        return nullptr;
    }
    const tg_props_entry* entry = nullptr;
    try {
        entry = getEntry();
    } catch (...) {
        entry = nullptr;
    }
    if (!entry) {
        whyNot = path + " gave no props entry";
        return nullptr;
    }
    // Compared before the other fields are read, as another version may lay them out differently.
    if (entry->abi_version != TG_PROPS_ABI_VERSION) {
        whyNot = path + " speaks props interface version " + std::to_string(entry->abi_version) +
                 ", the table speaks " + std::to_string(TG_PROPS_ABI_VERSION);
        return nullptr;
    }
    if (!entry->create || !entry->destroy || !entry->call) {
        whyNot = path + " has an incomplete props entry";
        return nullptr;
    }
    // Stored only now, so ~Impl cannot call through an entry that failed the checks above.
    impl.entry = entry;
    PropsLibraryComponent::Frame frame;  // lets create say why it refuses
    impl.frame = &frame;
    try {
        impl.instance = entry->create(&impl.host);
    } catch (...) {
        impl.instance = nullptr;
        frame.error = "an exception left the component";
    }
    impl.frame = nullptr;
    if (!impl.instance) {
        whyNot = path + " refused to start" + (frame.error.empty() ? "" : ": " + frame.error);
        return nullptr;
    }
    return component;
}

}  // namespace tg
