"""The AI chat site: a health check and the few "/api" requests the program's chat
page makes. Every request but the health check needs the account token, as
"Authorization: Bearer <token>" or as the cookie "api_token"; the conversations are
kept in memory per account. An answer links a sample book section on the web-site
origin and another page of that site, so the program's handling of both can be seen,
and every http(s) address the question names; "/go?to=<address>" redirects there, as
a chat site's outgoing links may, so a link or redirect to any origin can be tried."""
import json
import re
import threading
import time
import uuid
from http.cookies import CookieError, SimpleCookie
from urllib.parse import unquote

from .errors import ApiError
from .httpd import Reply, json_body

MODELS = [{"id": "lamp-small", "name": "Lamp Small"}, {"id": "lamp-large", "name": "Lamp Large"}]
# The sample section each answer links, by the language of the question.
SECTION_LINKS = {"ru": ("/ru/books/dipa-samhita/glava-1.stikh-2", "Дипа-самхита, 1.2"),
                 "en": ("/en/books/dipa-samhita/chapter-1.verse-2", "Dipa-samhita 1.2")}
OTHER_PAGE = ("/terms-of-use.html", {"ru": "Условия использования", "en": "Terms of use"})
ANSWERS = {"ru": "Об этом говорит стих 1.2 «Дипа-самхиты»: «%s»", "en": "Verse 1.2 of the Dipa-samhita speaks of it: \"%s\""}
MAX_TEXT = 4000
# An address in a text; punctuation after it is not part of it.
ADDRESS = re.compile(r"https?://[^\s<>\"']*[^\s<>\"'.,;:!?)]")


def _reply(value, status=200):
    return Reply(status, json.dumps(value, ensure_ascii=False).encode("utf-8"))


class ChatSite:
    def __init__(self, accounts):
        self.accounts = accounts
        # The maker's web site as the program sees it; set once the listeners are up.
        self.web_origin = ""
        self._lock = threading.Lock()
        self._chats = {}

    def routes(self):
        return [
            ("GET", r"/api/health", self.health, False),
            ("GET", r"/api/settings", self.settings, True),
            ("GET", r"/api/models", self.models, True),
            ("GET", r"/api/custom-models", self.custom_models, True),
            ("GET", r"/api/chats", self.chats, True),
            ("POST", r"/api/chats/messages", self.message, True),
            ("GET", r"/go", self.go, False),
        ]

    def authorise(self, headers):
        """The account of the bearer token or of the "api_token" cookie; 401 without
        either or with an unknown token, 403 for a blocked account or one without AI access."""
        token = ""
        auth = (headers.get("Authorization") or "").strip()
        if auth.lower().startswith("bearer "):
            token = auth[7:].strip()
        if not token:
            try:
                cookie = SimpleCookie(headers.get("Cookie") or "")
            except CookieError:
                cookie = {}
            if "api_token" in cookie:
                token = unquote(cookie["api_token"].value)
        if not token:
            raise ApiError(401, "UNAUTHORIZED", "Authorisation required")
        account, blocked = self.accounts.account_of(token)
        if account is None:
            raise ApiError(401, "INVALID_TOKEN", "Unknown token")
        if blocked or not account.get("ai_access"):
            raise ApiError(403, "AI_ACCESS_DENIED", "No AI access")
        return account

    @staticmethod
    def health(r):
        return _reply({"status": "ok"})

    @staticmethod
    def settings(r):
        return _reply({"model": MODELS[0]["id"], "history_collapsed": False})

    @staticmethod
    def models(r):
        return _reply(MODELS)

    @staticmethod
    def custom_models(r):
        return _reply([])

    @staticmethod
    def go(r):
        target = r.query.get("to", [""])[0]
        if not ADDRESS.fullmatch(target):
            raise ApiError(400, "INVALID_DATA", "to must be an http(s) address")
        return Reply(302, b"", "text/plain", {"Location": target})

    def chats(self, r):
        with self._lock:
            chats = self._chats.get(r.account["id"], [])
            return _reply([{"id": c["id"], "title": c["title"], "updated": c["updated"]} for c in chats])

    def message(self, r):
        body = json_body(r.body)
        if not isinstance(body, dict) or not isinstance(body.get("text"), str) or not body["text"].strip():
            raise ApiError(400, "INVALID_DATA", "text must be a non-empty text")
        text = body["text"].strip()[:MAX_TEXT]
        language = "en" if body.get("language") == "en" else "ru"
        path, title = SECTION_LINKS[language]
        answer = {"role": "assistant", "text": ANSWERS[language] % text,
                  "links": [{"title": title, "url": self.web_origin + path},
                            {"title": OTHER_PAGE[1][language], "url": self.web_origin + OTHER_PAGE[0]}]
                  + [{"title": address, "url": address} for address in ADDRESS.findall(text)]}
        with self._lock:
            chats = self._chats.setdefault(r.account["id"], [])
            chat = next((c for c in chats if c["id"] == body.get("chat_id")), None)
            if chat is None:
                chat = {"id": str(uuid.uuid4()), "title": text[:40], "messages": []}
                chats.insert(0, chat)
            chat["messages"] += [{"role": "user", "text": text}, answer]
            chat["updated"] = int(time.time())
            return _reply({"chat": {"id": chat["id"], "title": chat["title"], "updated": chat["updated"]},
                           "answer": answer})
