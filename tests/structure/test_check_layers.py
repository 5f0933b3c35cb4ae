import pathlib
import tempfile
import unittest

from check_layers import crossings


class Crossings(unittest.TestCase):
    def test_who_may_include_whom(self):
        cases = [
            # (file, included header, reported)
            ("tray/menu.h", "update/version.h", True),
            ("tray/menu.h", "ground/app_state.h", False),
            ("tray/menu.h", "text/utf8_text.h", False),
            ("tray/menu.h", "tray/menu_model.h", False),
            ("ground/app_state.h", "tray/menu.h", True),
            ("ground/app_state.h", "text/utf8_text.h", False),
            ("text/utf8_text.h", "ground/window_id.h", True),
            ("text/utf8_text.h", "files/file_path.h", True),
            ("files/file_system.h", "text/utf8_text.h", False),
            ("files/file_system.h", "ground/app_state.h", True),
            ("update/update_folder.h", "files/file_system.h", False),
            ("loop/main_loop.cpp", "tray/menu.h", False),
            ("web/routing.cpp", "windows/places.h", True),
            ("tray/menu.cpp", "gtest/gtest.h", False),  # not a core folder
        ]
        for source, header, reported in cases:
            with self.subTest(source=source, header=header), tempfile.TemporaryDirectory() as folder:
                core = pathlib.Path(folder)
                for name in ("ground", "files", "text", "tray", "update", "loop", "web", "windows"):
                    (core / name).mkdir()
                (core / source).write_text(f'#pragma once\n#include "{header}"\n', encoding="utf-8")
                self.assertEqual(bool(crossings(core)), reported)


if __name__ == "__main__":
    unittest.main()
