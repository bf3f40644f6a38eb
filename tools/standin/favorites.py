"""Each account's synchronised favorites: folders, favorites and the sync status record,
kept in one SQLite file in the state folder. A request writes only the rows it
changes, in one transaction, and everything survives a restart."""
import hashlib
import json
import os
import sqlite3
import threading
import time
import uuid

from .accounts import read_json
from .errors import ApiError


def _invalid(message):
    return ApiError(400, "INVALID_DATA", message)


def canonical_uuid(value, what):
    """The lower-case form without braces; the null UUID is refused."""
    try:
        parsed = uuid.UUID(str(value))
    except (TypeError, ValueError, AttributeError):
        raise _invalid("%s is not a UUID" % what)
    if parsed.int == 0:
        raise _invalid("%s is the null UUID" % what)
    return str(parsed)


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _optional_uuid(data, key, what):
    if key not in data:
        raise _invalid("%s lacks %s" % (what, key))
    if data[key] is not None:
        canonical_uuid(data[key], "%s %s" % (what, key))


def _check_position(value, what):
    if not isinstance(value, dict) or not _is_number(value.get("offset")):
        raise _invalid("%s needs an object with a numeric offset" % what)
    if not isinstance(value.get("sectionSlug"), str) or not value["sectionSlug"]:
        raise _invalid("%s needs a non-empty sectionSlug" % what)


def _check_folder_data(data):
    _optional_uuid(data, "parentUuid", "folder data")
    if not isinstance(data.get("name"), str):
        raise _invalid("folder data needs a name text")


def _check_favorite_data(data):
    _optional_uuid(data, "folderUuid", "favorite data")
    if not _is_number(data.get("bookId")):
        raise _invalid("favorite data needs a numeric bookId")
    if not isinstance(data.get("language"), str):
        raise _invalid("favorite data needs a language text")
    for key in ("startSelectedPosition", "endSelectedPosition"):
        _check_position(data.get(key), key)
    for key in ("title", "favoriteText"):
        if not isinstance(data.get(key), str):
            raise _invalid("favorite data needs a %s text" % key)
    if "note" not in data or not (data["note"] is None or isinstance(data["note"], str)):
        raise _invalid("favorite data needs a note text or null")


def check_record(record, check_data, what):
    """A stored copy of an item record: uuid, timeOfChange and data (JSON text)."""
    if not isinstance(record, dict):
        raise _invalid("%s is not an object" % what)
    uid = canonical_uuid(record.get("uuid"), what + " uuid")
    stamp = record.get("timeOfChange")
    if not _is_number(stamp):
        raise _invalid("%s timeOfChange is not a number" % what)
    text = record.get("data")
    if not isinstance(text, str):
        raise _invalid("%s data is not a text" % what)
    try:
        data = json.loads(text)
    except ValueError:
        raise _invalid("%s data is not JSON" % what)
    if not isinstance(data, dict):
        raise _invalid("%s data is not an object" % what)
    check_data(data)
    return {"uuid": uid, "timeOfChange": int(stamp) if float(stamp).is_integer() else stamp, "data": text}


def _list_of(body, key):
    value = body.get(key) if isinstance(body, dict) else None
    if not isinstance(value, list):
        raise _invalid("the body needs a %s array" % key)
    return value


class FavoritesStore:
    """Rows (account, kind, key, record): kind "folders" or "items", key the record's
    uuid (canonical for what the API stored; as given for what a test seeded), record
    its JSON text. One status row per account."""

    KINDS = ("folders", "items")

    def __init__(self, state_dir):
        self._dir = os.path.join(state_dir, "favorites")
        os.makedirs(self._dir, exist_ok=True)
        self._lock = threading.Lock()
        self._db = sqlite3.connect(os.path.join(self._dir, "favorites.db"), check_same_thread=False,
                                   isolation_level=None)
        self._db.execute("PRAGMA journal_mode=WAL")
        # Commits reach the log without a sync of their own: the store outlives the
        # process, which is all a stand-in needs, and requests stay quick.
        self._db.execute("PRAGMA synchronous=NORMAL")
        self._db.execute("CREATE TABLE IF NOT EXISTS records (account INTEGER NOT NULL, kind TEXT NOT NULL, "
                         "key TEXT NOT NULL, record TEXT NOT NULL, PRIMARY KEY (account, kind, key))")
        self._db.execute("CREATE TABLE IF NOT EXISTS status (account INTEGER PRIMARY KEY, record TEXT NOT NULL)")
        self._import_json_files()

    def _import_json_files(self):
        """Earlier versions kept one "<account>.json" per account: taken over once,
        then renamed so that it is not read again."""
        for name in sorted(os.listdir(self._dir)):
            stem, ext = os.path.splitext(name)
            if ext != ".json" or not stem.isdigit():
                continue
            path = os.path.join(self._dir, name)
            old = read_json(path, None)
            if isinstance(old, dict):
                self._replace(int(stem), {k: list((old.get(k) or {}).values()) for k in self.KINDS},
                              old.get("status"), lambda record: record["uuid"])
            os.replace(path, path + ".imported")

    def _transaction(self, work):
        with self._lock:
            self._db.execute("BEGIN IMMEDIATE")
            try:
                result = work(self._db)
            except BaseException:
                self._db.execute("ROLLBACK")
                raise
            self._db.execute("COMMIT")
            return result

    def _records(self, account_id, kind):
        """(key, record) in key order."""
        with self._lock:
            rows = self._db.execute("SELECT key, record FROM records WHERE account=? AND kind=? ORDER BY key",
                                    (account_id, kind)).fetchall()
        return [(key, json.loads(text)) for key, text in rows]

    def _status(self, account_id):
        with self._lock:
            row = self._db.execute("SELECT record FROM status WHERE account=?", (account_id,)).fetchone()
        return json.loads(row[0]) if row else None

    # Status record ------------------------------------------------------------------

    def status(self, account_id):
        status = self._status(account_id)
        if status is None:
            raise ApiError(404, "STATUS_NOT_FOUND", "Статус синхронизации не найден")
        return [status]

    # Another device's run is taken as abandoned once it is older than this (seconds).
    STALE_RUN_SECONDS = 600

    def set_status(self, account_id, status, device_id, completed_time=None, message=None,
                   started_time=None, holder_only=False):
        """With `holder_only` (the API's requests), a run another device started less than
        STALE_RUN_SECONDS ago is that device's alone: any status change from elsewhere is
        refused by answering the status as it stands, so two devices never run at once."""
        def change(db):
            row = db.execute("SELECT record FROM status WHERE account=?", (account_id,)).fetchone()
            old = json.loads(row[0]) if row else None
            old = old if isinstance(old, dict) else {}
            if holder_only and self._held_by_another(old, device_id):
                return [old]
            new = {"status": status, "device_id": device_id,
                   "started_time": _number_or_none(old.get("started_time")),
                   "completed_time": _number_or_none(old.get("completed_time"))}
            if status == "started":
                new["started_time"] = int(time.time()) if started_time is None else started_time
            elif status == "completed":
                new["completed_time"] = self._completion_stamp(new["completed_time"], completed_time)
            elif status == "error":
                new["message"] = message or ""
            db.execute("INSERT OR REPLACE INTO status (account, record) VALUES (?, ?)",
                       (account_id, _text(new)))
            return [new]
        return self._transaction(change)

    @classmethod
    def _held_by_another(cls, status, device_id):
        if status.get("status") != "started" or status.get("device_id") == device_id:
            return False
        started = status.get("started_time")
        if not _is_number(started):
            return True
        return int(time.time()) - started <= cls.STALE_RUN_SECONDS

    @staticmethod
    def _completion_stamp(current, offered):
        """Keep the stamp the client offers only when it is the one on record (nothing
        changed since); otherwise make a new one that differs from every earlier one."""
        if offered is not None and offered == current:
            return current
        return max(int(time.time() * 1000), int(current or 0) + 1)

    # Folders and favorites ----------------------------------------------------------

    def time_info(self, account_id, kind):
        # Read by SQLite's JSON functions: a huge record is not parsed into Python for two members.
        with self._lock:
            rows = self._db.execute("SELECT json_extract(record, '$.uuid'), json_extract(record, '$.timeOfChange') "
                                    "FROM records WHERE account=? AND kind=? ORDER BY key",
                                    (account_id, kind)).fetchall()
        if not rows:
            code = "FAVORITES_FOLDERS_NOT_FOUND" if kind == "folders" else "FAVORITES_ITEMS_NOT_FOUND"
            raise ApiError(404, code, "Нет сохранённых данных")
        return [{"uuid": uid, "timeOfChange": stamp} for uid, stamp in rows]

    def get_folders(self, account_id, body):
        wanted = [canonical_uuid(u, "uuids item") for u in _list_of(body, "uuids")]
        with self._lock:
            found = []
            for key in wanted:
                row = self._db.execute("SELECT record FROM records WHERE account=? AND kind='folders' AND key=?",
                                       (account_id, key)).fetchone()
                if row:
                    found.append(json.loads(row[0]))
        return found

    def put_folders(self, account_id, body):
        records = [check_record(r, _check_folder_data, "folder") for r in _list_of(body, "folders")]
        return self._put(account_id, "folders", records)

    def get_favorite(self, account_id, raw_uuid):
        key = canonical_uuid(raw_uuid, "favorite uuid")
        with self._lock:
            row = self._db.execute("SELECT record FROM records WHERE account=? AND kind='items' AND key=?",
                                   (account_id, key)).fetchone()
        if row is None:
            raise ApiError(404, "FAVORITES_ITEM_NOT_FOUND", "Избранное не найдено")
        return json.loads(row[0])

    def put_favorite(self, account_id, body):
        item = body.get("item") if isinstance(body, dict) else None
        return self._put(account_id, "items", [check_record(item, _check_favorite_data, "item")])

    def delete(self, account_id, kind, body):
        keys = [canonical_uuid(u, "uuids item") for u in _list_of(body, "uuids")]
        self._transaction(lambda db: db.executemany(
            "DELETE FROM records WHERE account=? AND kind=? AND key=?", [(account_id, kind, k) for k in keys]))

    def _put(self, account_id, kind, records):
        self._transaction(lambda db: db.executemany(
            "INSERT OR REPLACE INTO records (account, kind, key, record) VALUES (?, ?, ?, ?)",
            [(account_id, kind, r["uuid"], _text(r)) for r in records]))

    # The whole store of an account, for tests ---------------------------------------

    def snapshot(self, account_id, digest=False):
        """{"folders": [...], "items": [...], "status": ...}: records in key order. With
        `digest`, each record's "data" is given by its length and SHA-256 instead, so that
        a test can compare a store holding huge records without fetching them."""
        result = {kind: self._digests(account_id, kind) if digest else [r for _, r in self._records(account_id, kind)]
                  for kind in self.KINDS}
        result["status"] = self._status(account_id)
        return result

    def _digests(self, account_id, kind):
        with self._lock:
            rows = self._db.execute("SELECT json_extract(record, '$.uuid'), json_extract(record, '$.timeOfChange'), "
                                    "json_extract(record, '$.data') FROM records WHERE account=? AND kind=? "
                                    "ORDER BY key", (account_id, kind)).fetchall()
        return [_digest(uid, stamp, data) for uid, stamp, data in rows]

    def seed(self, account_id, folders, items, status):
        """Replaces the account's store with these records as they stand (not checked:
        tests seed what the API would refuse); a record's key is its "uuid" as given."""
        def key(record):
            value = record.get("uuid")
            return value if isinstance(value, str) else _text(value)
        self._replace(account_id, {"folders": folders, "items": items}, status, key)

    def clear(self, account_id):
        self._replace(account_id, {}, None, None)

    def _replace(self, account_id, lists, status, key):
        def change(db):
            db.execute("DELETE FROM records WHERE account=?", (account_id,))
            db.execute("DELETE FROM status WHERE account=?", (account_id,))
            for kind, records in lists.items():
                db.executemany("INSERT OR REPLACE INTO records (account, kind, key, record) VALUES (?, ?, ?, ?)",
                               [(account_id, kind, key(r), _text(r)) for r in records])
            if status is not None:
                db.execute("INSERT INTO status (account, record) VALUES (?, ?)", (account_id, _text(status)))
        self._transaction(change)


def _digest(uid, stamp, data):
    encoded = (data if isinstance(data, str) else "").encode("utf-8")
    return {"uuid": uid, "timeOfChange": stamp, "dataLength": len(encoded),
            "dataSha256": hashlib.sha256(encoded).hexdigest()}


def _text(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def _number_or_none(value):
    """A seeded status may hold anything: only a number is a time."""
    return value if _is_number(value) else None
