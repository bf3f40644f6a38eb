// The reference data: categories, persons, publishers and archive books,
// stored when their checksum changed.

#include "updates/DatabaseUpdaterPrivate.h"

#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "core/SharedHelpers.h"
#include "core/TarnolixEvents.h"
#include "database/DatabaseTransaction.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "updates/DatabaseUpdaterInternal.h"
#include "updates/LibraryUpdateClient.h"

#include <QJsonObject>

#include <algorithm>

using UpdateProtocol::Request;

// --- Reference data ---

void DatabaseUpdaterPrivate::sendReference(Reference reference)
{
    // Each case clears the loaded flag before sending and keeps the returned id as the one
    // handleReference() compares a reply with. Sending the same catalogue again overwrites that
    // id, so just the latest request is awaited.
    switch (reference) {
    case Reference::Categories:
        m_saved.categoriesLoaded = false;
        m_categoriesId = m_api->send(Request::Categories);
        break;
    case Reference::Persons:
        m_saved.personsLoaded = false;
        m_personsId = m_api->send(Request::Persons);
        break;
    case Reference::Publishers:
        m_saved.publishersLoaded = false;
        m_publishersId = m_api->send(Request::Publishers);
        break;
    case Reference::ArchiBooks:
        m_saved.archiBooksLoaded = false;
        m_archiBooksId = m_api->send(Request::ArchiBooks);
        break;
    }
    markDirty();
}

// Takes the reply to one of the four requests, stores it or, in a check-only run, compares it.
// Retry means the error was counted and the caller may ask again. The awaited id is already
// cleared by then, so sendReference() has to set a new one first.
DatabaseUpdaterPrivate::HandlerResult DatabaseUpdaterPrivate::handleReference(Reference reference, int id)
{
    int* awaited = nullptr;
    bool* loaded = nullptr;
    const char* key = nullptr;
    switch (reference) {
    case Reference::Categories:
        awaited = &m_categoriesId, loaded = &m_saved.categoriesLoaded, key = LibrarySettingsKeys::HashCategory;
        break;
    case Reference::Persons:
        awaited = &m_personsId, loaded = &m_saved.personsLoaded, key = LibrarySettingsKeys::HashPerson;
        break;
    case Reference::Publishers:
        awaited = &m_publishersId, loaded = &m_saved.publishersLoaded, key = LibrarySettingsKeys::HashPublisher;
        break;
    case Reference::ArchiBooks:
        awaited = &m_archiBooksId, loaded = &m_saved.archiBooksLoaded, key = LibrarySettingsKeys::HashArchiBook;
        break;
    }
    // A reply that is not the awaited one leaves the id, the loaded flag and the error count as
    // they were.
    if (id != *awaited) {
        qWarning("Invalid id");
        return HandlerResult::InvalidId;
    }
    *awaited = 0;
    try {
        const QJsonArray array = m_api->takePayloadArray(id);
        // The hash covers the array as received, before objects without an id are dropped below,
        // so later runs compare like with like.
        const QByteArray hash = m_api->payloadHash(array);
        if (m_options.checkOnly) {
            // With no stored hash the fallback is an empty array, which differs from a real hash
            // and counts as a change. The flag is just raised here, so one differing catalogue is
            // enough whatever the others give.
            if (m_db->getSettingOr(databaseupdater::settingKey(key), QByteArray()).toByteArray() != hash)
                m_referenceChanged = true;
        } else {
            std::vector<QJsonObject> objects = databaseupdater::objectsOf(array);
            objects.erase(std::remove_if(objects.begin(), objects.end(), [](const QJsonObject& o) { return !databaseupdater::hasId(o); }),
                          objects.end());
            // Replacing the categories with nothing would empty the catalogue.
            if (reference == Reference::Categories && objects.empty())
                throw Exception("Received categories array is empty");
            // Deleting the old rows, inserting the new ones and storing the hash share one
            // transaction. An exception from any of these steps leaves before commit() is reached.
            DatabaseTransaction transaction(m_db, "reference data");
            transaction.begin();
            switch (reference) {
            case Reference::Categories: {
                std::vector<TarnolixDB::CategoryPtr> records;
                // The records are built before the old rows are deleted, so a conversion that
                // throws has not touched the table yet.
                for (const QJsonObject& object : objects) {
                    auto category = std::make_shared<Category>();
                    categoryFromJson(*category, object);
                    records.push_back(category);
                }
                m_db->deleteCategories();
                m_db->insertCategories(records);
                break;
            }
            case Reference::Persons: {
                std::vector<TarnolixDB::PersonPtr> records;
                std::vector<int> ids;
                for (const QJsonObject& object : objects) {
                    auto person = std::make_shared<Person>();
                    personFromJson(*person, object);
                    ids.push_back(person->id);
                    records.push_back(person);
                }
                m_db->deletePersons();
                // The ids were gathered in step with the records, so this call covers exactly the
                // persons inserted next.
                m_db->insertPFLP(ids);
                m_db->insertPersons(records);
                break;
            }
            // Both catalogues use the ArchiBook record and its conversion, and differ in the table
            // calls alone. Unlike categories, an empty array is accepted here: the old rows go and
            // no new ones come.
            case Reference::Publishers:
            case Reference::ArchiBooks: {
                std::vector<std::shared_ptr<ArchiBook>> records;
                for (const QJsonObject& object : objects) {
                    auto record = std::make_shared<ArchiBook>();
                    archiBookFromJson(*record, object);
                    records.push_back(record);
                }
                if (reference == Reference::Publishers) {
                    m_db->deletePublishers();
                    m_db->insertPublishers(records);
                } else {
                    m_db->deleteArchiBooks();
                    m_db->insertArchiBooks(records);
                }
                break;
            }
            }
            // Stored with the rows it describes. Committed apart from them, it could name data
            // that was never stored, and a check-only run would then see no change.
            m_db->setSetting(databaseupdater::settingKey(key), hash);
            transaction.commit();
            // Sent after the commit, so that whoever reacts by reading the database finds the new
            // persons.
            if (reference == Reference::Persons)
                databaseupdater::emitEvent(&TarnolixEvents::emitPersonForLoadPhotoChanged);
        }
        *loaded = true;
        markDirty();
        clearErrorState();
        return HandlerResult::Done;
    } catch (const std::exception& error) {
        qWarning("Process received catalog error: %s", error.what());
        // Whatever was thrown above ends here, from an unusable payload to a failed insert. The
        // loaded flag keeps the false that sendReference() gave it.
        return countError() ? HandlerResult::Retry : HandlerResult::Failed;
    }
}
