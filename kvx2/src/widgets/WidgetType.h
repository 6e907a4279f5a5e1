/*
 * Generates by token pasting the code that deferred widget types share. KVX_WIDGET_TYPE goes
 * inside the class, a manager macro after it, and KVX_DEFINE_WIDGET in one source file, where
 * XManager must already be declared because createManager constructs it. registerWidget hands the
 * factory a descriptor with the id, the transparent flag and pointers to creator and
 * createManager. For a type with records, the manager's constructor passes on the size of XData,
 * so the struct must have that name, and registers one technique per GL level. Composites use a
 * manager with record size 0 and reach their parts through cachedPrototype.
 */
#pragma once

// The boilerplate every built-in deferred type repeats: its id, registration, creator and
// manager factory, and the manager that hands out its records.

#include "kvx2/src/widgets/SolidComposite.h"

/// Inside a class derived from DeferredWidget: the type id and the per-type statics.
#define KVX_WIDGET_TYPE(X, id)                                                                                         \
public:                                                                                                                \
    static constexpr unsigned kTypeId = id;                                                                            \
    static Status registerWidget(WidgetFactory& factory);                                                              \
    unsigned type() const override                                                                                     \
    {                                                                                                                  \
        return kTypeId;                                                                                                \
    }                                                                                                                  \
                                                                                                                       \
protected:                                                                                                             \
    X() = default;                                                                                                     \
    static DeferredWidget* creator();                                                                                  \
    static DeferredWidgetManager* createManager();                                                                     \
                                                                                                                       \
public:

/// The manager of a type with records of struct Data; its constructor registers the
/// techniques.
#define KVX_RECORD_MANAGER(X, Data)                                                                                    \
    class KVX2_API X##Manager : public DeferredWidgetManager {                                                         \
    public:                                                                                                            \
        X##Manager();                                                                                                  \
        unsigned type() const override { return X::kTypeId; }                                                          \
        Data* getNext##Data(unsigned passId) const { return static_cast<Data*>(getNextRecord(passId)); }               \
    };

/// The manager of a composite type: no records, no technique.
#define KVX_COMPOSITE_MANAGER(X)                                                                                       \
    class KVX2_API X##Manager : public DeferredWidgetManager {                                                         \
    public:                                                                                                            \
        X##Manager() : DeferredWidgetManager(0) { }                                                                    \
        unsigned type() const override { return X::kTypeId; }                                                          \
    };

/// In the type's source: registration, creator and manager factory.
#define KVX_DEFINE_WIDGET(X, transparent)                                                                              \
    Status X::registerWidget(WidgetFactory& factory)                                                                   \
    {                                                                                                                  \
        const DeferredWidgetDesc desc{kTypeId, transparent, &X::creator, &X::createManager};                           \
        return factory.registerWidget(&desc);                                                                          \
    }                                                                                                                  \
    DeferredWidget* X::creator()                                                                                       \
    {                                                                                                                  \
        return new X;                                                                                                  \
    }                                                                                                                  \
    DeferredWidgetManager* X::createManager()                                                                          \
    {                                                                                                                  \
        return new X##Manager;                                                                                         \
    }

/// In the type's source: the manager of a type with records, with its fixed-function and
/// GLSL techniques.
#define KVX_DEFINE_MANAGER(X, GL1, GL2)                                                                                \
    X##Manager::X##Manager() : DeferredWidgetManager(sizeof(X##Data))                                                  \
    {                                                                                                                  \
        registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<GL1>);                                             \
        registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<GL2>);                                             \
    }

/// As KVX_DEFINE_MANAGER, with a geometry-shader technique as well.
#define KVX_DEFINE_MANAGER3(X, GL1, GL2, GL3)                                                                          \
    X##Manager::X##Manager() : DeferredWidgetManager(sizeof(X##Data))                                                  \
    {                                                                                                                  \
        registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<GL1>);                                             \
        registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<GL2>);                                             \
        registerWidgetTechnique(gl::Technique::kGL3, &makeTechnique<GL3>);                                             \
    }

namespace kvx::widgets {

/// Fetches a composite's member once, retrying while its type is missing.
template <typename T>
T* cachedPrototype(const DeferredWidget& owner, T*& cache)
{
    // The cache is the owner's own pointer, passed by reference, so a successful lookup is kept
    // and later calls cost one comparison. A null result looks the same as never having asked, so
    // the next call runs partWidget again, and a part whose type appears after the first draw is
    // still picked up. Once the pointer is set it is not looked up again, so the part must live as
    // long as the owner goes on using it. WireArrow declares its two caches mutable because they
    // are filled from a const draw.
    if (cache == nullptr)
        cache = partWidget<T>(owner);
    // This can be null when partWidget found nothing, so callers test it before use:
    // WireArrow::draw fetches both of its parts first and returns if either one is null, which
    // avoids drawing half an arrow. The widget behind the pointer is a prototype that other owners
    // may use too, so settings such as its colour do not belong to this owner. Set them again
    // right before each draw, and do not expect them to hold their values between two calls.
    return cache;
}

} // namespace kvx::widgets
