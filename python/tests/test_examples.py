import os
import signal
import subprocess
import sys

import cladogen
from conftest import SOURCE

EXAMPLES = SOURCE / "examples" / "python"
# The examples run in folders of their own, against the module under test.
ENVIRONMENT = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(cladogen.__file__))))


def run(script, *args, cwd):
    return subprocess.run([sys.executable, str(EXAMPLES / script), *args], cwd=cwd, capture_output=True,
                          text=True, timeout=120, env=ENVIRONMENT)


def test_xor_wins_and_saves_its_champion(tmp_path):
    done = run("xor.py", "--seed", "1", "--threads", "2", "--save", "champion.TALMO", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "Won after 14 generations" in done.stdout
    assert (tmp_path / "champion.TALMO").stat().st_size > 0


def test_pole_balances(tmp_path):
    done = run("pole.py", "--steps", "500", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1].startswith("Balanced after")


def test_checkpoint_halted_or_interrupted_goes_on_exactly(tmp_path):
    whole = run("checkpoint.py", cwd=tmp_path)
    assert whole.returncode == 0 and not (tmp_path / "xor.checkpoint").exists()
    last = whole.stdout.splitlines()[-1]

    halted = run("checkpoint.py", "--halt-after", "30", cwd=tmp_path)
    assert "halted at generation 29" in halted.stdout and (tmp_path / "xor.checkpoint").exists()

    # Ctrl-C once the resumed run is under way: it stops at a generation boundary.
    process = subprocess.Popen([sys.executable, "-u", str(EXAMPLES / "checkpoint.py")], cwd=tmp_path,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENVIRONMENT)
    for line in process.stdout:
        if line.startswith("generation  40"):
            process.send_signal(signal.SIGINT)
            break
    out, err = process.communicate(timeout=60)
    assert process.returncode == 130, err
    assert "goes on from xor.checkpoint" in err

    resumed = run("checkpoint.py", cwd=tmp_path)
    assert resumed.returncode == 0, resumed.stderr
    assert resumed.stdout.splitlines()[-1] == last


def test_import_prints_nothing_and_help_explains(tmp_path):
    code = "import cladogen; help(cladogen.Population)"
    done = subprocess.run([sys.executable, "-c", "import cladogen"], capture_output=True, text=True,
                          env=ENVIRONMENT, cwd=tmp_path)
    assert done.returncode == 0 and done.stdout == done.stderr == ""
    shown = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=ENVIRONMENT,
                           cwd=tmp_path).stdout
    for text in ("class Population", "bias=True", "fitness(network) -> float", "KeyboardInterrupt", "resume("):
        assert text in shown
