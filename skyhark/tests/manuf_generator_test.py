#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""make_manuf.py over small registries: quoting, white space and tabs in
names, long and non-ASCII names, repeated assignments, both source forms.

usage: manuf_generator_test.py MAKE_MANUF
"""
import os
import subprocess
import sys
import tempfile
import unittest

MAKE_MANUF = sys.argv.pop(1) if len(sys.argv) > 1 else None

LONG = "Shenzhen One-Nine Intelligent Electronic Science and Technology Co., Ltd"  # 72
UMLAUT = "Stage Tec Entwicklungsgesellschaft für professionelle Audiotechnik mbH"  # 71 bytes

CSV = (
    "Registry,Assignment,Organization Name,Organization Address\n"
    "MA-L,F4BD9E,\"Cisco Systems, Inc\",80 West Tasman Drive San Jose CA US 94568 \n"
    "MA-L,080030,NETWORK RESEARCH CORPORATION,2380 N. ROSE AVENUE OXNARD CA US 93010 \n"
    "MA-L,00000C,Cisco Systems, Inc,170 West Tasman Drive\n"
    "MA-L,901234,\"Shenzhen YOUHUA Technology Co., Ltd\t\",Room 407\n"
    "MA-L,080030,CERN,CH-1211  GENEVE SUISSE/SWITZ CH 023 \n"
    "MA-L,0A0B0C,\"  Spaced\u00a0\u00a0Out\u2002Name  \",somewhere\n"
    f"MA-L,112233,\"{LONG}\",far\n"
    f"MA-L,445566,{UMLAUT},Berlin\n"
    "MA-L,ZZ0000,Not hex,nowhere\n"
    "MA-L,778899,   ,no name\n"
)

TXT = (
    "OUI/MA-L                                                    Organization\n"
    "company_id                                                  Organization\n"
    "\n"
    "F4-BD-9E   (hex)\t\tCisco Systems, Inc\n"
    "F4BD9E     (base 16)\t\tCisco Systems, Inc\n"
    "\t\t\t\t80 West Tasman Drive\n"
    "\n"
    "08-00-30   (hex)\t\tNETWORK RESEARCH CORPORATION\n"
    "08-00-30   (hex)\t\tCERN\n"
    f"11-22-33   (hex)\t\t{LONG}\n"
)


def generate(name, text):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, name)
        output = os.path.join(folder, "manuf")
        with open(source, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        subprocess.run([sys.executable, MAKE_MANUF, source, output], check=True)
        with open(output, "rb") as f:
            data = f.read()
        assert not os.path.exists(output + ".tmp")
    data.decode("utf-8")  # valid UTF-8 throughout
    return data.decode("utf-8").split("\n")


def entries(lines):
    return [line for line in lines if line and not line.startswith("#")]


class MakeManuf(unittest.TestCase):
    def test_csv(self):
        lines = generate("oui.csv", CSV)
        self.assertEqual(lines[-1], "", "ends with a line break")
        self.assertTrue(lines[0].startswith("# "))
        self.assertTrue(any("oui.csv" in line and "IEEE" in line for line in lines if line.startswith("#")))
        self.assertEqual(entries(lines), [
            "00:00:0c\tCisco Systems",   # an unquoted comma ends the name, as CSV reads it
            "08:00:30\tNETWORK RESEARCH CORPORATION",
            "0a:0b:0c\tSpaced Out Name",
            "11:22:33\t" + LONG[:70].rstrip(),
            "44:55:66\t" + "Stage Tec Entwicklungsgesellschaft für professionelle Audiotechnik mb",
            "90:12:34\tShenzhen YOUHUA Technology Co., Ltd",
            "f4:bd:9e\tCisco Systems, Inc",
        ])
        for line in lines:
            self.assertLessEqual(len(line.encode("utf-8")), 79, line)

    def test_txt(self):
        lines = generate("oui.txt", TXT)
        self.assertEqual(entries(lines), [
            "08:00:30\tNETWORK RESEARCH CORPORATION",
            "11:22:33\t" + LONG[:70].rstrip(),
            "f4:bd:9e\tCisco Systems, Inc",
        ])

    def test_cut_keeps_whole_characters(self):
        name = "a" * 69 + "\u00e9\u00e9"  # the cut at 70 bytes falls inside the first é
        lines = generate("oui.csv", "Registry,Assignment,Organization Name\nMA-L,ABCDEF," + name + "\n")
        self.assertEqual(entries(lines), ["ab:cd:ef\t" + "a" * 69])

    def test_empty_registry_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "oui.csv")
            with open(source, "w") as f:
                f.write("Registry,Assignment,Organization Name\n")
            result = subprocess.run([sys.executable, MAKE_MANUF, source, os.path.join(folder, "manuf")],
                                    capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no assignments", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, "manuf")))


if __name__ == "__main__":
    unittest.main()
