"""What the desktop and the TV drivers (tests/e2e/drive.py, drive_tv.py) both use: the failure and
log of a run, the catalogue's texts, the run of the steps and the common command line."""
import argparse
import os
import re


class Failure(Exception):
    pass


def log(message):
    print(f"e2e: {message}", flush=True)


def catalogue_texts(source_dir, language="en"):
    """key -> text for every plain entry of a language's catalogue; for entries with arguments,
    the text before the first argument."""
    texts = {}
    path = os.path.join(source_dir, "app", "l10n", f"l10n_{language}.cpp")
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.search(r"QString (\w+)\([^)]*\) const override \{ return (?:place\()?u\"((?:[^\"\\]|\\.)*)\"", line)
            if m:
                texts[m.group(1)] = re.sub(r"\\u([0-9A-Fa-f]{4})", lambda u: chr(int(u.group(1), 16)), m.group(2))
    return texts


def run_steps(steps, screenshot, stop, label=""):
    """Runs the steps in order. On a Failure: logs it, leaves screenshot("failed-<step>") and
    returns 1; stop() (which ends the client) runs either way. 0 when every step passed."""
    try:
        for step in steps:
            log(f"-- {label}{step.__name__}")
            step()
    except Failure as e:
        log(f"FAILED in {step.__name__}: {e}")
        try:
            screenshot(f"failed-{step.__name__}")
        except Exception:  # the failure matters, not its picture
            pass
        return 1
    finally:
        stop()
    log("passed: " + ", ".join(step.__name__ for step in steps))
    return 0


def arguments(description):
    """The command line both drivers take; a driver adds its own options."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", required=True, help="the sandbox-preset build folder")
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--out", required=True, help="screenshots and logs")
    parser.add_argument("--link", required=True, help="the sandbox's access link")
    return parser
