"""The program in the user's language: started with LANGUAGE and the plain C locale, its
header, menus, dialogs and test alert read (through AT-SPI and the notification server
stand-in) in that language, while the desk's own texts and the program's name stay as
they are."""

from __future__ import annotations

import unittest

import harness
from notification_server import NotificationServer
from test_desktop_menus import find_dialog, menu_entries, showing_dialog

# What the German catalogue shows for the texts the road passes.
GERMAN = {
    "connected": "Verbunden · Chats und Tickets",
    "alerts": "● Alarme + Ton an",
    "switch": "Benachrichtigungen deaktivieren",
    "test": "Testalarm",
    "gear": "Verbindungseinstellungen",
    "menus": ["KELDAN Ruvu", "Bearbeiten", "Ansicht"],
    "about": "Über KELDAN Ruvu",
    "connection": "Verbindung…",
    "quit": "KELDAN Ruvu beenden",
    "edit": ["Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"],
    "dialog": "Mit Ihrem Helpdesk verbinden",
    "address": "Ihre KELDAN-Ruvu-Adresse: https://app.keldanruvu.com",
    "buttons": ["Verbinden", "Abbrechen"],
    "pending": "Testalarm in 3 Sekunden…",
    "banner": "KELDAN Ruvu · Testalarm",
    "body": "Dies ist Ihre Testbenachrichtigung für Chats und Tickets.",
    "reached": "Test hat den Desktop erreicht · Banner + Ton angefordert",
}


class UserLanguage(unittest.TestCase):
    def start(self, language: str, locale: str = "C"):
        self.server = NotificationServer().start_for(self)
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.program = harness.RuvuProcess(
            service_url=self.desk.base_url, notifications_enabled=True,
            extra_env={"LANGUAGE": language, "LC_ALL": locale, "LANG": None,
                       "LC_MESSAGES": None}).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def wait_for_label(self, text, timeout=30):
        harness.wait_for_label(self.frame, text, timeout, self.program)

    def test_german_in_the_c_locale_header_menus_dialog_and_test_alert(self):
        self.start("de")
        self.wait_for_label(GERMAN["connected"])
        self.wait_for_label(GERMAN["alerts"])
        buttons = [n.name for n in harness.walk(self.frame) if n.getRoleName() == "push button"]
        for name in ("switch", "test", "gear"):
            self.assertIn(GERMAN[name], buttons)

        menu_bar = next(n for n in harness.walk(self.frame) if n.getRoleName() == "menu bar")
        menus = [menu_bar.getChildAtIndex(i) for i in range(menu_bar.childCount)]
        self.assertEqual([m.name for m in menus], GERMAN["menus"])
        titles = [e[0] for e in menu_entries(menus[0]) if e is not None]
        for name in ("about", "connection", "switch", "quit"):
            self.assertIn(GERMAN[name], titles)
        self.assertEqual([e[0] for e in menu_entries(menus[1])], GERMAN["edit"])

        # The connection dialog: its title, its line with the address filled in, buttons.
        harness.press(harness.find_node(self.frame, "push button", GERMAN["gear"]))
        dialog = find_dialog(self.program, GERMAN["dialog"])
        self.assertIn(GERMAN["address"], harness.label_texts(dialog))
        self.assertEqual([n.name for n in harness.walk(dialog)
                          if n.getRoleName() == "push button"], GERMAN["buttons"])
        harness.press(harness.find_node(dialog, "push button", "Abbrechen"))
        harness.wait_until(lambda: showing_dialog(self.program, GERMAN["dialog"]) is None, 10,
                           message="the dialog stayed open")

        # The test alert, posted in German.
        harness.press(harness.find_node(self.frame, "push button", GERMAN["test"]))
        self.wait_for_label(GERMAN["pending"], timeout=10)
        posted = self.server.notification(GERMAN["banner"], timeout=20)
        self.assertEqual(posted["body"], GERMAN["body"])
        self.assertEqual(posted["app_name"], "KELDAN Ruvu")
        self.wait_for_label(GERMAN["reached"], timeout=10)

    def test_each_language_and_english_without_one(self):
        # (LANGUAGE, locale, the header's text once signed in, the test button's title)
        cases = [
            ("fr", "C.UTF-8", "Connecté · discussions et tickets", "Alerte de test"),
            ("es", "C", "Conectado · chats y tickets", "Alerta de prueba"),
            ("pt_BR", "C", "Conectado · chats e tickets", "Alerta de teste"),
            ("", "C", "Connected · chats and tickets", "Test alert"),
            # A language without a catalogue falls back to the English.
            ("ja", "C", "Connected · chats and tickets", "Test alert"),
        ]
        for language, locale, connected, test in cases:
            with self.subTest(language=language):
                try:
                    self.start(language, locale)
                    self.wait_for_label(connected)
                    self.assertIsNotNone(harness.find_node(self.frame, "push button", test),
                                         harness.dump(self.frame))
                finally:
                    self.doCleanups()


if __name__ == "__main__":
    unittest.main()
