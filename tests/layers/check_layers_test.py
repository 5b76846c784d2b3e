#!/usr/bin/env python3
"""scripts/check-layers against a copy of the source tree with includes
planted in it. Usage: check_layers_test.py SOURCE_DIR BUILD_DIR (a build
folder configured by scripts/build)."""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
BUILD = Path(sys.argv[2]).resolve()


class CheckLayers(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="qb-layers-")
        self.addCleanup(scratch.cleanup)
        self.copy = Path(scratch.name)
        shutil.copytree(SOURCE / "src", self.copy / "src")

    def plant(self, relative, line):
        path = self.copy / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        text = path.read_text() if path.exists() else ""
        path.write_text(f"{line}\n{text}")

    def check(self):
        return subprocess.run([SOURCE / "scripts" / "check-layers", "--source", self.copy, BUILD],
                              capture_output=True, text=True)

    def assert_refused(self, *expected):
        run = self.check()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(), list(expected))

    def test_the_tree_as_it_is_passes(self):
        run = self.check()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")

    def test_an_upward_include_fails(self):
        self.plant("src/util/json.cpp", '#include "app/app_root.h"')
        self.assert_refused(
            "src/util/json.cpp:1: util (layer 1) includes app/app_root.h (layer 11), which is not below it",
            "src/util/json.cpp:1: qb_util includes app/app_root.h of qb_app, which it does not depend on")

    def test_an_upward_include_of_a_header_without_a_target_fails(self):
        self.plant("src/util/json.h", '#include "framework/page_origin.h"')
        self.assert_refused(
            "src/util/json.h:1: util (layer 1) includes framework/page_origin.h (layer 4), which is not below it")

    def test_a_folder_of_the_same_layer_may_not_be_included(self):
        self.plant("src/database/db_state.cpp", '#include "keychain/vault_state.h"')
        self.assert_refused(
            "src/database/db_state.cpp:1: database (layer 5) includes keychain/vault_state.h (layer 5), "
            "which is not below it",
            "src/database/db_state.cpp:1: qb_database includes keychain/vault_state.h of qb_keychain, "
            "which it does not depend on")

    def test_a_header_of_a_target_not_depended_on_fails(self):
        # The same folder, but the password rule's target sits below the vault's.
        self.plant("src/keychain/password_policy.cpp", '#include "keychain/vault_state.h"')
        self.assert_refused(
            "src/keychain/password_policy.cpp:1: qb_password_policy includes keychain/vault_state.h of qb_keychain, "
            "which it does not depend on")

    def test_a_folder_without_a_layer_fails(self):
        self.plant("src/newcomer/thing.cpp", '#include "util/json.h"')
        self.assert_refused("src/newcomer: the folder has no layer in src/README.md")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
