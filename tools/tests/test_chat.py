"""The AI chat site: health without a token, the chat requests with the account token
(bearer or cookie), answers linking the web site, and the statistics address control."""
import ssl
import unittest
import urllib.parse

from support import PUPIL, Server, ServerTest

CHAT_PATHS = (("GET", "/api/settings"), ("GET", "/api/models"), ("GET", "/api/custom-models"),
              ("GET", "/api/chats"), ("POST", "/api/chats/messages"))


class ChatSiteTest(ServerTest):
    def chat(self, method, path, body=None, headers=None):
        return self.server.api(method, path, body, headers=headers)

    def bearer(self, token=None):
        return {"Authorization": "Bearer " + (token or self.token)}

    def test_health_needs_no_token_and_everything_else_does(self):
        self.assertEqual(self.chat("GET", "/api/health"), (200, {"status": "ok"}))
        status, reply, page = self.server.request("GET", "/")
        self.assertEqual((status, reply.getheader("Content-Type")), (200, "text/html; charset=utf-8"))
        for method, path in CHAT_PATHS:
            with self.subTest(path=path):
                status, reply = self.chat(method, path, {"text": "x"})
                self.assertEqual((status, reply["code"]), (401, "UNAUTHORIZED"))
                status, reply = self.chat(method, path, {"text": "x"}, self.bearer("not-a-token"))
                self.assertEqual((status, reply["code"]), (401, "INVALID_TOKEN"))
        # The account API's header is not the chat's.
        status, _ = self.server.api("GET", "/api/models", token=self.token)
        self.assertEqual(status, 401)

    def test_the_token_as_bearer_or_as_cookie(self):
        self.assertEqual(self.chat("GET", "/api/models", headers=self.bearer())[0], 200)
        cookie = {"Cookie": "other=1; api_token=" + urllib.parse.quote(self.token)}
        status, models = self.chat("GET", "/api/models", headers=cookie)
        self.assertEqual(status, 200)
        self.assertEqual([m["id"] for m in models], ["lamp-small", "lamp-large"])
        self.assertEqual(self.chat("GET", "/api/custom-models", headers=cookie), (200, []))
        self.assertEqual(self.chat("GET", "/api/settings", headers=cookie)[1]["model"], "lamp-small")

    def test_an_account_without_ai_access_is_refused(self):
        token = self.server.token(*PUPIL)
        status, reply = self.chat("GET", "/api/chats", headers=self.bearer(token))
        self.assertEqual((status, reply["code"]), (403, "AI_ACCESS_DENIED"))

    def test_a_message_is_answered_with_links_to_the_web_site(self):
        web = self.server.info["http"]
        status, first = self.chat("POST", "/api/chats/messages", {"text": " Где светильник? ", "language": "ru"},
                                  self.bearer())
        self.assertEqual(status, 200)
        self.assertIn("Где светильник?", first["answer"]["text"])
        self.assertEqual([l["url"] for l in first["answer"]["links"]],
                         [web + "/ru/books/dipa-samhita/glava-1.stikh-2", web + "/terms-of-use.html"])
        status, second = self.chat("POST", "/api/chats/messages",
                                   {"text": "And the flame?", "language": "en", "chat_id": first["chat"]["id"]},
                                   self.bearer())
        self.assertEqual(second["chat"]["id"], first["chat"]["id"], "the same conversation goes on")
        self.assertEqual(second["answer"]["links"][0]["url"], web + "/en/books/dipa-samhita/chapter-1.verse-2")
        status, chats = self.chat("GET", "/api/chats", headers=self.bearer())
        self.assertEqual([c["id"] for c in chats], [first["chat"]["id"]])
        # The linked section is a page of the stand-in's web site.
        path = urllib.parse.urlsplit(first["answer"]["links"][0]["url"]).path
        self.assertEqual(self.server.request("GET", path)[0], 200)
        for bad in ({"text": "  "}, {"text": 5}, ["text"]):
            with self.subTest(body=bad):
                self.assertEqual(self.chat("POST", "/api/chats/messages", bad, self.bearer())[0], 400)

    def test_an_answer_links_the_addresses_the_question_names_and_go_redirects(self):
        other = "http://localhost:1/x?y=1"
        status, reply = self.chat("POST", "/api/chats/messages",
                                  {"text": "See %s and https://127.0.0.1:2/z, not ftp://h/" % other, "language": "en"},
                                  self.bearer())
        self.assertEqual(status, 200)
        self.assertEqual([l["url"] for l in reply["answer"]["links"][2:]], [other, "https://127.0.0.1:2/z"])
        status, response, _ = self.server.request("GET", "/go?to=" + urllib.parse.quote(other, safe=""))
        self.assertEqual((status, response.getheader("Location")), (302, other))
        for bad in ("", "javascript:alert(1)", "ftp://h/"):
            with self.subTest(to=bad):
                self.assertEqual(self.server.request("GET", "/go?to=" + urllib.parse.quote(bad, safe=""))[0], 400)

    def test_the_statistics_address_file_body_can_be_set_and_restored(self):
        default = "127.0.0.1:%d" % self.server.info["udp_port"]
        for body in ("127.0.0.1:x", "host:47311", ""):
            self.assertEqual(self.server.control("POST", "statistics", {"body": body}), {"body": body})
            status, _, data = self.server.request("GET", "/programs_statistic_server.txt")
            self.assertEqual((status, data.decode()), (200, body))
        self.server.control("POST", "statistics", {"body": None})
        self.assertEqual(self.server.request("GET", "/programs_statistic_server.txt")[2].decode(), default)
        self.assertEqual(self.server.control_refused("POST", "statistics", {"body": 5})[0], 400)


class TlsChatTest(unittest.TestCase):
    def test_with_tls_the_chat_is_https_on_localhost_and_the_site_on_127_0_0_1(self):
        server = Server("--tls").start()
        try:
            env = server.info["environment"]
            chat, site = urllib.parse.urlsplit(env["TARNOLIX_AI_CHAT_URL"]), urllib.parse.urlsplit(
                env["TARNOLIX_WEB_SITE_URL"])
            self.assertEqual((chat.scheme, chat.hostname), ("https", "localhost"))
            self.assertEqual((site.scheme, site.hostname, site.port), ("https", "127.0.0.1", chat.port))
            import http.client
            context = ssl.create_default_context(cafile=server.info["certificate"])
            conn = http.client.HTTPSConnection("localhost", chat.port, timeout=10, context=context)
            conn.request("GET", "/api/health")
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
        finally:
            self.assertEqual(server.stop(), 0)
            server.cleanup()


if __name__ == "__main__":
    unittest.main()
