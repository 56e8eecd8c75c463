#!/usr/bin/env python3
"""Two players, each on an X server of its own with a private home, one listening on
127.0.0.1 and the other on 127.0.0.2, driven as a person drives them: a friend added and
called, the request answered, chat both ways, chat refused, a password right and wrong,
calling twice, disconnecting, an unreachable address, a stranger accepted for this run
only, and a killed peer. One pair of start-ups; the checks follow each other."""
import os
import socket
import sys
import tempfile
import time
import unittest

from friends_support import (HEIGHT, WIDTH, Player, blue_pixels, bright_pixels, free_port, hello, read_friend_file, read_record,
                             wait_for, wire)

BIN = sys.argv.pop(1)

# Where the windows lie with the camera at home (window pixels are screen pixels).
ROW = 19                                   # list row height
FRIENDS = (40, 100)                        # friend window
CONNECTIONS = (WIDTH - 390, 100)           # connection window
CENTRED_600 = ((WIDTH - 600) // 2, (HEIGHT - 400) // 2)
ADDRESS_WINDOW = ((WIDTH - 400) // 2, (HEIGHT - 300) // 2)


def at(window, x, y):
    return window[0] + x, window[1] + y


def row(window, number):
    return at(window, 100, 30 + ROW * (number - 1) + ROW // 2)


def close_button(window, width):
    return at(window, width - 28, 12)


def region(window, left, top, right, bottom):
    return (*at(window, left, top), *at(window, right, bottom))


class TwoPlayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.port = free_port()
        cls.one = Player(cls.folder.name, "one", BIN, "127.0.0.1", cls.port)
        cls.two = Player(cls.folder.name, "two", BIN, "127.0.0.2", cls.port)
        try:
            for player in (cls.one, cls.two):
                player.start()
            for player in (cls.one, cls.two):
                cls.desk(player)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for player in (cls.one, cls.two):
            player.close()
        cls.folder.cleanup()

    @staticmethod
    def desk(player):
        """The friend and connection windows from the start menu, then all windows framed."""
        menu = (8, HEIGHT - 256, 308, HEIGHT - 56)
        for entry in (4, 5):
            player.click(32, HEIGHT - 32)
            assert wait_for(lambda: bright_pixels(player.screenshot(), menu) > 150, 60), "no start menu"
            player.click(*at(menu, 100, 10 + ROW * (entry - 1) + ROW // 2))
            # The chosen row's blue bar goes with the menu (windows opened may cover its place).
            assert wait_for(lambda: blue_pixels(player.screenshot(), menu) < 50, 60), "the start menu stayed"
        player.calibrate(close_button(FRIENDS, 350), close_button(CONNECTIONS, 350))

    def call(self, caller, row_number):
        caller.click(*caller.at(*row(FRIENDS, row_number)), repeat=2)

    def shows(self, player, box, least, name=None):
        """Waits until the window-pixel box holds at least `least` text pixels."""
        found = wait_for(lambda: bright_pixels(player.screenshot(name), player.box(*box)) >= least, 60)
        self.assertTrue(found, f"{name or box}: {bright_pixels(player.screenshot(), player.box(*box))} text pixels")

    def disconnect(self, player):
        player.click(*player.at(*row(CONNECTIONS, 1)))
        player.click(*player.at(*at(CONNECTIONS, 30, 498)))

    def add_friend(self, player, address):
        player.click(*player.at(*at(FRIENDS, 30, 368)))
        self.shows(player, region(ADDRESS_WINDOW, 0, 0, 400, 60), 30)
        player.type(address)
        player.click(*player.at(*at(ADDRESS_WINDOW, 30, 268)))

    def test_friends_scenario(self):
        one, two = self.one, self.two
        title = region(CENTRED_600, 0, 0, 600, 24)
        first_line, second_line = region(CENTRED_600, 10, 30, 590, 30 + ROW), region(CENTRED_600, 10, 30 + ROW, 590, 30 + 2 * ROW)

        # A friend added in the address window, called by a double click; the other side
        # asks its user.
        self.add_friend(one, "127.0.0.2")
        self.shows(one, region(FRIENDS, 10, 30, 340, 30 + ROW), 20)
        self.call(one, 1)
        one.wait_line("Attempting connection to ip address 127.0.0.2")
        one.wait_line("Connection made")
        two.wait_line("Incoming connection from ip addresss 127.0.0.1")
        self.shows(two, region(CENTRED_600, 0, 0, 600, 100), 80, "friends_request_window")

        # "#add": the caller is accepted and, allowed to chat, opens its chat window; lines
        # go both ways.
        two.click(*two.at(*at(CENTRED_600, 200, 353)))
        self.shows(one, title, 10)
        one.type("hello there\n")
        self.shows(two, first_line, 20)
        two.type("hi back\n")
        self.shows(one, second_line, 15, "friends_chat_one")
        self.shows(two, second_line, 15, "friends_chat_two")

        # Calling twice; disconnecting ends both sides.
        self.call(one, 1)
        one.wait_line("A connection has already been established with 127.0.0.2")
        self.disconnect(one)
        one.wait_line("Link disconnected with 127.0.0.2")
        two.wait_line("Link disconnected with 127.0.0.1")

        # The caller no longer allows chat: its line is refused there and no window opens.
        one.click(*one.at(*row(FRIENDS, 1)))
        one.click(*one.at(*at(FRIENDS, 18, 508)))
        self.call(one, 1)
        one.wait_line("Connection made")
        two.wait_line("Incoming connection from ip addresss 127.0.0.1")
        self.shows(one, title, 10)
        whole = region(CENTRED_600, 0, 0, 600, 400)
        before = bright_pixels(two.screenshot(), two.box(*whole))
        one.type("anyone\n")
        two.wait_line("127.0.0.1 wishes to chat but you have not given permission")
        time.sleep(1)
        self.assertLess(abs(bright_pixels(two.screenshot("friends_chat_refused"), two.box(*whole)) - before), 50)
        self.disconnect(one)
        two.wait_line("Link disconnected with 127.0.0.1")

        # The callee protects its friend with a password: the right one, then a wrong one,
        # which ends both sides.
        two.click(*two.at(*row(FRIENDS, 1)))
        two.click(*two.at(*at(FRIENDS, 18, 508 + 4 * 20)))
        two.click(*two.at(*at(FRIENDS, 150, 412)))
        two.type("secret7")
        self.call(one, 1)
        one.wait_line("Connection made")
        self.shows(one, region(CENTRED_600, 0, 30, 600, 100), 60, "friends_password_window")
        one.type("secret7\n")
        one.wait_line("Password accepted - connection is now valid")
        self.disconnect(one)
        two.wait_line("Link disconnected with 127.0.0.1")
        self.call(one, 1)
        one.wait_line("Connection made")
        self.shows(one, region(CENTRED_600, 0, 30, 600, 100), 60)
        one.type("guess\n")
        one.wait_line("Password refused - connection lost")
        rows = region(CONNECTIONS, 10, 30, 320, 470)
        for player in (one, two):
            self.assertTrue(wait_for(lambda: bright_pixels(player.screenshot(), player.box(*rows)) == 0, 30))

        # An address nobody listens on.
        self.add_friend(one, "127.0.0.3")
        self.call(one, 2)
        one.wait_line("Unable to connect with ip address 127.0.0.3")

        # A stranger accepted with "#yes" for this run only; its chat line shows.
        with socket.create_connection(("127.0.0.2", self.port), source_address=("127.0.0.5", 0)) as stranger:
            stranger.sendall(hello(chat=1))
            two.wait_line("Incoming connection from ip addresss 127.0.0.5")
            self.shows(two, region(CENTRED_600, 0, 0, 600, 100), 80)
            two.click(*two.at(*at(CENTRED_600, 30, 353)))
            self.assertEqual(read_record(stranger), (2, bytes([1, 0, 0, 0, 0]) + bytes(26)))
            stranger.sendall(wire(11, b"from a stranger"))
            self.shows(two, first_line, 20, "friends_stranger_chat")

        # A player killed: its peer learns of the loss. The survivor, ended cleanly, keeps
        # its friend with the password and not the stranger.
        self.call(one, 1)
        one.wait_line("Connection made")
        two.wait_line("Incoming connection from ip addresss 127.0.0.1")
        one.kill()
        two.wait_line("Connection lost with ip address 127.0.0.1")
        self.assertEqual(two.stop(), 0, two.errors())
        self.assertEqual(read_friend_file(os.path.join(two.data, "Kestrova", "friend_list.dat")),
                         [("127.0.0.1", "unknown contact", "secret7", 1, 0, 0, 2)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
