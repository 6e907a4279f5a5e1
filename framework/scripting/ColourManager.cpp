/*
 * Keeps the colour schemes and display items in a database and converts between stored channel
 * values and wxColour through a gamma exponent. A colour has no scheme name of its own: each item
 * holds a list of colours, and position n in that list belongs to scheme n, so adding or removing
 * a scheme also has to adjust the items' lists. Edits go to the database, whose observer calls
 * back into the manager; that callback refreshes the exponent, pushes the application colours to
 * the GUI services, notifies the observers and repaints. A rebuild detaches the observer while it
 * fills in the defaults and attaches it again before the colour file is read.
 */
#include "framework/scripting/ColourManager.h"

#include "framework/app/ORVglobals.h"
#include "framework/scripting/ScriptServices.h"

#include <algorithm>
#include <cmath>

namespace ORV {

using ColourManagerData::Colour;
using ColourManagerData::ColourDB;
using ColourManagerData::ColourScheme;
using ColourManagerData::DisplayItem;

namespace {

// Passed to thaw and to every change block here, so all these edits carry the same step name.
const wchar_t* const editStepName = L"Colour scheme edit";

// The channels of an invalid colour (an unknown item's answer) read as black.
void channelsOf(const wxColour& colour, unsigned char channels[3])
{
    // Zeros are written first so that the early return still leaves all three channels defined.
    channels[0] = channels[1] = channels[2] = 0;
    if (!colour.IsOk())
        return;
    // Alpha is not read, so a translucent colour loses its transparency when it is stored.
    channels[0] = colour.Red();
    channels[1] = colour.Green();
    channels[2] = colour.Blue();
}

// Within 0 to 1; NaN as 0, so no conversion below meets a value outside its range.
double unitInterval(double value)
{
    // NaN fails every comparison, so the negated test catches it together with zero and negatives.
    // Written as value <= 0.0, it would let NaN through to std::min, which would return it.
    if (!(value > 0.0))
        return 0.0;
    return std::min(value, 1.0);
}

} // namespace

// ---------------------------------------------------------------------------------------

ColourDBObserver::ColourDBObserver(ColourManager* manager, ColourDB* database) : m_manager(manager), m_database(database)
{
    // Constructing the object is enough to start listening. The database pointer is not owned and
    // must stay valid until the destructor has run, because detach uses it.
    attach();
}

ColourDBObserver::~ColourDBObserver()
{
    detach();
}

void ColourDBObserver::attach()
{
    if (m_database != nullptr)
        m_database->getObservers().add(this);
}

void ColourDBObserver::detach()
{
    // The membership test makes a second detach harmless, for instance when the destructor runs
    // after an explicit detach.
    if (m_database != nullptr && m_database->getObservers().contains(this))
        m_database->getObservers().remove(this);
}

void ColourDBObserver::onDatabaseChanged(db::Database&, const db::ChangeSet&, bool flag)
{
    onDatabaseChanged(flag);
}

void ColourDBObserver::onDatabaseChanged(bool flag)
{
    // A notification with flag set to true is dropped, so the manager then keeps its current
    // exponent and pushes nothing.
    if (!flag && m_manager != nullptr)
        m_manager->onDatabaseChanged();
}

// ---------------------------------------------------------------------------------------

ColourManager::ColourManager()
{
    registerLua();
    m_database = std::make_unique<ColourDB>();
    m_databaseObserver = std::make_unique<ColourDBObserver>(this, m_database.get());
    if (gORV.guiServices != nullptr)
        gORV.guiServices->setColourSchemeSource(this);
}

ColourManager::~ColourManager()
{
    // Outside references to this manager are withdrawn before its members go. The colour source is
    // cleared only if it is still this object, so a manager that has since taken over stays
    // registered.
    forgetManager(gORV.colourManager, this);
    if (gORV.guiServices != nullptr && gORV.guiServices->getColourSchemeSource() == this)
        gORV.guiServices->setColourSchemeSource(nullptr);
    unregisterLua();
    // The observer must go before the database, since its destructor takes itself off the
    // database's observer list.
    m_databaseObserver.reset();
    m_database.reset();
}

void ColourManager::init()
{
    updateFromPreferences();
}

void ColourManager::updateFromPreferences()
{
    // The rebuild runs unobserved: nothing is pushed until the file is in.
    m_databaseObserver->detach();
    // Empties the database before the defaults are added. Otherwise addColourScheme and
    // addDisplayItem would skip names that already exist, and old entries would survive the
    // rebuild.
    m_database->setToDefaultValue();
    m_database->clearUndoHistory();

    freeze();
    addColourScheme(DEFAULT_COLOUR_SCHEME_NAME);
    for (const DisplayItemData& item : defaultDisplayItems())
        addDisplayItem(item);
    // Writes each default by name into the scheme created above. addDisplayItem ignores a repeated
    // group and name but this write does not, so the last colour of a repeated entry would win in
    // the scheme.
    for (const DisplayItemData& item : defaultDisplayItems())
        setDisplayItemColour(DEFAULT_COLOUR_SCHEME_NAME, item.group, item.name, wxColour(item.red, item.green, item.blue));
    // Observers are told while the change block is still open and the database observer still
    // detached, so items they add here join the rebuild and trigger no push of their own.
    m_observers.notify(&ColourObserver::onRebuildColourDefaults);
    thaw();

    m_databaseObserver->attach();
    // A load is a change the observer hears; without one the defaults are applied here.
    if (!loadFromPreferences())
        updateSystemColours();
    // Undo therefore starts from the loaded state and cannot step back into the rebuild or the
    // load.
    clearUndoHistory();
}

void ColourManager::freeze()
{
    // Each freeze needs a matching thaw on every path, as nothing closes this block automatically,
    // unlike the scoped ChangeBlock used elsewhere.
    m_database->beginChangeBlock(1);
}

void ColourManager::thaw()
{
    m_database->endChangeBlock(editStepName);
}

bool ColourManager::undo()
{
    return m_database->undo();
}

bool ColourManager::redo()
{
    return m_database->redo();
}

bool ColourManager::canUndo() const
{
    return m_database->canUndo();
}

bool ColourManager::canRedo() const
{
    return m_database->canRedo();
}

void ColourManager::clearUndoHistory()
{
    m_database->clearUndoHistory();
}

void ColourManager::onDatabaseChanged()
{
    // The exponent has to be refreshed before the colours are applied, because decodeColour reads
    // m_gamma. Stored values are not re-encoded when the correction changes, so every decoded
    // colour shifts: a stored 0.25 reads as 63 at 1.0 and as 127 at 2.0.
    m_gamma = m_database->gammaCorrection();
    updateSystemColours();
}

void ColourManager::updateSystemColours()
{
    const wxString scheme = getActiveColourSchemeName();
    const auto items = guiServicesColourItems();
    wxColour colours[20];
    // Position i in the item list is slot i in the array handed over, so the order of that list
    // matters. The cap protects the fixed array: with 23 items, the last three would not be
    // pushed.
    const int count = std::min<int>(int(items.size()), 20);
    for (int i = 0; i < count; ++i)
        colours[i] = getDisplayItemColour(scheme, APPLICATION_GROUP, *items[i]);
    pushToGuiServices(colours, count);
    // Observers run after the GUI services have the new colours and before the windows repaint, so
    // whatever they update is included in that repaint.
    callColourChangeObservers();
    refreshWindows();
}

void ColourManager::callColourChangeObservers()
{
    // Two full passes: every observer gets the first call before any gets the second, so work in
    // the second can rely on the others having reacted.
    m_observers.notify(&ColourObserver::onColourSchemeChanged);
    m_observers.notify(&ColourObserver::onPostColourSchemeChanged);
}

// ---------------------------------------------------------------------------------------
// Colour conversion.

void ColourManager::encodeColour(const wxColour& colour, Colour& stored) const
{
    unsigned char channels[3];
    channelsOf(colour, channels);
    // Scales the channel to 0 to 1 and raises it to the exponent. With m_gamma at 2.0, channel 51
    // becomes 0.2 and is stored as 0.04.
    auto encode = [this](unsigned char c) { return double(std::pow(float(c / 255.0), m_gamma)); };
    // Groups the three channel writes, so that an undo cannot restore only part of a colour.
    db::ChangeBlock block(*m_database, 1, editStepName);
    stored.red() = encode(channels[0]);
    stored.green() = encode(channels[1]);
    stored.blue() = encode(channels[2]);
}

wxColour ColourManager::decodeColour(const Colour& stored) const
{
    // The reciprocal undoes the power applied by encodeColour, provided m_gamma has not changed in
    // between. With m_gamma at 2.0, a stored 0.25 gives 0.5, then 127.5, and is cut to 127 rather
    // than rounded.
    const float exponent = 1.0f / m_gamma;
    auto decode = [exponent](double value) {
        const float channel = std::pow(float(unitInterval(value)), exponent) * 255.0f;
        return static_cast<unsigned char>(static_cast<unsigned>(channel) & 0xff);
    };
    return wxColour(decode(stored.red()), decode(stored.green()), decode(stored.blue()));
}

// ---------------------------------------------------------------------------------------
// Schemes.

int ColourManager::getColourSchemeCount() const
{
    return int(m_database->colourSchemes().size());
}

int ColourManager::getColourSchemeIndex(const wxString& name) const
{
    const std::wstring wanted = name.ToStdWstring();
    const auto& schemes = m_database->colourSchemes();
    for (std::size_t i = 0; i < schemes.size(); ++i)
        if (schemes[i].getName() == wanted)
            return int(i);
    return -1;
}

wxString ColourManager::getColourSchemeName(int index) const
{
    // An index of -1, meaning no active scheme, yields an empty name here instead of reaching the
    // database.
    if (index < 0 || index >= getColourSchemeCount())
        return wxString();
    return wxString(m_database->scheme(std::size_t(index)).getName());
}

int ColourManager::getActiveColourSchemeIndex() const
{
    return m_database->activeScheme();
}

wxString ColourManager::getActiveColourSchemeName() const
{
    return getColourSchemeName(getActiveColourSchemeIndex());
}

void ColourManager::setActiveColourScheme(int index)
{
    // Also covers the overload taking a name: an unknown name arrives as -1 and leaves the active
    // scheme unchanged.
    if (index < 0 || index >= getColourSchemeCount())
        return;
    m_database->activeScheme() = index;
}

void ColourManager::setActiveColourScheme(const wxString& name)
{
    setActiveColourScheme(getColourSchemeIndex(name));
}

void ColourManager::addColourScheme(const wxString& name)
{
    if (getColourSchemeIndex(name) >= 0)
        return;
    db::ChangeBlock block(*m_database, 1, editStepName);
    const std::wstring text = name.ToStdWstring();
    auto* scheme = new ColourScheme(text, nullptr, 0);
    // Once added, the scheme belongs to the container. Only when the add is refused is it still
    // ours to delete.
    if (!m_database->colourSchemes().add(scheme)) {
        delete scheme;
        return;
    }
    scheme->setName(text);
    const std::size_t index = m_database->colourSchemes().size() - 1;
    // The first scheme added becomes active by itself; later ones leave the active index alone.
    if (m_database->activeScheme() == -1 && getColourSchemeCount() > 0)
        m_database->activeScheme() = 0;
    const auto& items = m_database->displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        DisplayItem& item = m_database->item(i);
        // Pads each item's list up to the new scheme's position with its default colour. For a
        // third scheme the index is 2, so an item holding one colour gains two.
        while (item.colours().size() < index + 1)
            item.colours().addAs<Colour>()->assign(item.defaultColour());
    }
}

void ColourManager::removeColourScheme(int index)
{
    // Any index outside the list is refused, and the last scheme always stays.
    if (index < 0 || index >= getColourSchemeCount() || getColourSchemeCount() <= 1)
        return;
    freeze();
    // The scheme and the colour at the same position in every item must go together. Removing only
    // the scheme would make later schemes show their neighbour's colours.
    m_database->colourSchemes().removeAt(std::size_t(index));
    const auto& items = m_database->displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        DisplayItem& item = m_database->item(i);
        // An item may hold fewer colours than there are schemes, since a missing entry is read as
        // the default colour; such an item has nothing to remove.
        if (std::size_t(index) < item.colours().size())
            item.colours().removeAt(std::size_t(index));
    }
    // Later schemes have moved down by one, so the old active index could name another scheme or
    // none. The first scheme becomes active whichever was active before.
    if (getColourSchemeCount() > 0)
        m_database->activeScheme() = 0;
    thaw();
}

void ColourManager::removeColourScheme(const wxString& name)
{
    removeColourScheme(getColourSchemeIndex(name));
}

void ColourManager::renameColourScheme(const wxString& oldName, const wxString& newName)
{
    const int index = getColourSchemeIndex(oldName);
    if (index < 0)
        return;
    // Only the name changes. Colours are tied to the scheme's position, so the items need no
    // update.
    m_database->scheme(std::size_t(index)).setName(newName.ToStdWstring());
}

void ColourManager::copyColourScheme(const wxString& fromName, const wxString& toName)
{
    const int from = getColourSchemeIndex(fromName);
    const int to = getColourSchemeIndex(toName);
    if (from < 0 || to < 0)
        return;
    db::ChangeBlock block(*m_database, 1, editStepName);
    // Item by item in container order, so items that share a name copy their own colours.
    const auto& items = m_database->displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        DisplayItem& item = m_database->item(i);
        const Colour& source = std::size_t(from) < item.colours().size() ? item.colour(std::size_t(from)) : item.defaultColour();
        // The source is decoded to a wxColour before the call, so the write may extend the item's
        // list without disturbing it. The copy passes through 8-bit channels: at exponent 1.0 a
        // stored 0.5 is copied as 127/255.
        writeItemColour(&item, int(i), to, decodeColour(source));
    }
}

// ---------------------------------------------------------------------------------------
// Display items.

int ColourManager::getDisplayItemCount() const
{
    return int(m_database->displayItems().size());
}

DisplayItem* ColourManager::findItem(const wxString& group, const wxString& name, int* index) const
{
    const std::wstring wantedGroup = group.ToStdWstring();
    const std::wstring wantedName = name.ToStdWstring();
    const auto& items = m_database->displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        DisplayItem& item = m_database->item(i);
        // Both parts must match exactly, so the same item name may appear in several groups.
        if (item.displayName().get() == wantedName && item.group().get() == wantedGroup) {
            if (index != nullptr)
                *index = int(i);
            return &item;
        }
    }
    if (index != nullptr)
        *index = -1;
    return nullptr;
}

int ColourManager::getDisplayItemIndex(const wxString& group, const wxString& name) const
{
    int index = -1;
    findItem(group, name, &index);
    return index;
}

bool ColourManager::hasDisplayItem(const wxString& group, const wxString& name) const
{
    return findItem(group, name) != nullptr;
}

wxString ColourManager::getDisplayItemName(int index) const
{
    if (index < 0 || index >= getDisplayItemCount())
        return wxString();
    return wxString(m_database->item(std::size_t(index)).displayName().get());
}

wxString ColourManager::getDisplayItemGroupName(int index) const
{
    if (index < 0 || index >= getDisplayItemCount())
        return wxString();
    return wxString(m_database->item(std::size_t(index)).group().get());
}

void ColourManager::addDisplayItem(const wxString& group, const wxString& name, const wxColour& colour)
{
    // An existing item keeps its colours and its default; adding it again changes nothing.
    if (group.empty() || name.empty() || hasDisplayItem(group, name))
        return;
    db::ChangeBlock block(*m_database, 1, editStepName);
    auto* item = new DisplayItem(L"DisplayItem", nullptr, 0);
    if (!m_database->displayItems().add(item)) {
        delete item;
        return;
    }
    // Only the first scheme's colour is created here. For other schemes getDisplayItemColour falls
    // back to the default until writeItemColour or addColourScheme fills the list.
    Colour* first = item->colours().addAs<Colour>();
    encodeColour(colour, *first);
    item->displayName() = name.ToStdWstring();
    item->group() = group.ToStdWstring();
    // The default is copied from the encoded colour, so it is in the same gamma form and can be
    // assigned to a scheme entry directly.
    item->defaultColour().assign(*first);
}

void ColourManager::addDisplayItem(const DisplayItemData& item)
{
    addDisplayItem(item.group, item.name, wxColour(item.red, item.green, item.blue));
}

void ColourManager::removeDisplayItem(int index)
{
    if (index < 0 || index >= getDisplayItemCount())
        return;
    // Items after this one move down by one, so indexes obtained earlier are no longer valid.
    m_database->displayItems().removeAt(std::size_t(index));
}

void ColourManager::removeDisplayItem(const wxString& group, const wxString& name)
{
    removeDisplayItem(getDisplayItemIndex(group, name));
}

wxColour ColourManager::getDisplayItemColour(const wxString& scheme, const wxString& group, const wxString& name) const
{
    const DisplayItem* item = findItem(group, name);
    if (item == nullptr)
        return wxColour();
    const int index = getColourSchemeIndex(scheme);
    // An unknown scheme name is not an error: the item's default colour is returned. Only an
    // unknown item gives an invalid colour.
    if (index < 0 || std::size_t(index) >= item->colours().size())
        return decodeColour(item->defaultColour());
    return decodeColour(item->colour(std::size_t(index)));
}

void ColourManager::setDisplayItemColour(const wxString& scheme, const wxString& group, const wxString& name,
                                         const wxColour& colour)
{
    int itemIndex = -1;
    DisplayItem* item = findItem(group, name, &itemIndex);
    writeItemColour(item, itemIndex, getColourSchemeIndex(scheme), colour);
}

void ColourManager::writeItemColour(DisplayItem* item, int itemIndex, int scheme, const wxColour& colour)
{
    if (item == nullptr || scheme < 0) {
        // The item's number from 1 (0 when not found) stands where a handle would.
        if (KVutils::BasicLogger* logger = frameworkLogger())
            logger->logf(KVutils::BasicLogger::Warning,
                         L"Could not set new display colour - invalid item (%08X) or scheme index (%i)",
                         unsigned(itemIndex + 1), scheme);
        return;
    }
    db::ChangeBlock block(*m_database, 1, editStepName);
    // Fills the gap up to the wanted scheme with the default colour, since the entry must exist
    // before it is written and any skipped schemes should keep showing the default.
    while (item->colours().size() < std::size_t(scheme) + 1)
        item->colours().addAs<Colour>()->assign(item->defaultColour());
    encodeColour(colour, item->colour(std::size_t(scheme)));
}

wxColour ColourManager::getActiveDisplayItemColour(const wxString& group, const wxString& name) const
{
    return getDisplayItemColour(getActiveColourSchemeName(), group, name);
}

bool ColourManager::getDisplayItemColour(const wxString& group, const wxString& name, wxColour& colour) const
{
    // The output is assigned even when the result is false, so the caller's previous colour is
    // replaced by an invalid one.
    colour = getActiveDisplayItemColour(group, name);
    return colour.IsOk();
}

void ColourManager::setActiveDisplayItemColour(const wxString& group, const wxString& name, const wxColour& colour)
{
    setDisplayItemColour(getActiveColourSchemeName(), group, name, colour);
}

// ---------------------------------------------------------------------------------------
// Gamma and custom colours.

void ColourManager::setGammaCorrection(float value)
{
    // m_gamma is not touched here; it follows when the database observer reports the change.
    m_database->gammaCorrection() = value;
}

float ColourManager::getGammaCorrection() const
{
    return m_database->gammaCorrection();
}

void ColourManager::setSwatchCustomColour(int index, const wxColour& colour)
{
    if (index < 0 || index >= SWATCH_CUSTOM_COLOUR_COUNT)
        return;
    unsigned char channels[3];
    channelsOf(colour, channels);
    db::ChangeBlock block(*m_database, 1, editStepName);
    auto& custom = m_database->customColours();
    // The list is filled to its full length on the first write, so the indexed access below is
    // valid for every accepted index.
    while (custom.size() < std::size_t(SWATCH_CUSTOM_COLOUR_COUNT))
        custom.add(false); // a fresh colour is white
    Colour& entry = custom.elementAs<Colour>(std::size_t(index));
    entry.red() = double(float(channels[0] / 255.0));
    entry.green() = double(float(channels[1] / 255.0));
    entry.blue() = double(float(channels[2] / 255.0));
}

wxColour ColourManager::getSwatchCustomColour(int index) const
{
    const auto& custom = m_database->customColours();
    if (index < 0 || std::size_t(index) >= custom.size())
        return wxColour(1, 1, 1);
    const Colour& entry = custom.elementAs<Colour>(std::size_t(index));
    // Clamping comes before scaling, so the cast to unsigned char stays in range. The fraction is
    // dropped: 0.5 gives 127.5 and then 127.
    auto channel = [](double value) { return static_cast<unsigned char>(float(unitInterval(value) * 255.0)); };
    return wxColour(channel(entry.red()), channel(entry.green()), channel(entry.blue()));
}

} // namespace ORV
