# SPDX-License-Identifier: GPL-3.0-or-later
"""The world's own test: each stand-in starts, answers a request as the program's client sends it,
records it, and stops. Run with the test build (LUMORA_BUILD, default build/test):
    python3 -m pytest tests/journeys/world"""

import base64
import json
import socket
import ssl
import struct
import subprocess
import sys
import urllib.parse
import urllib.request
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import world  # noqa: E402
from world._process import WAIT, built  # noqa: E402


@pytest.fixture
def profile(tmp_path):
    return world.Profile.create(tmp_path)


def fetch(url, data=None, headers=None, context=None):
    request = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=WAIT, context=context) as answer:
            return answer.status, dict(answer.headers), answer.read()
    except urllib.error.HTTPError as failure:
        return failure.code, dict(failure.headers), failure.read()


def exports(library):
    """The functions a shared library exports (read with nm: the sanitizer build's libraries do not
    load into this interpreter)."""
    listed = subprocess.run(["nm", "-D", "--defined-only", str(library)], check=True, capture_output=True, text=True,
                            timeout=WAIT).stdout
    return {line.split()[-1] for line in listed.splitlines() if line.strip()}


def protobuf_text(field, text):
    """A protobuf message holding one length-delimited field."""
    data = text.encode()
    return bytes([field << 3 | 2, len(data)]) + data


def test_game_service_answers_the_clients_envelope_and_is_pointed_at_by_the_settings(profile):
    with world.GameService() as service:
        assert world.configure_program(profile, service=service) == {}
        settings = json.loads((world.app_data(profile) / "Settings/WebServiceSettings.json").read_text())
        assert settings == {"WebServiceSettings": {"ApiBaseUrl": service.url + "/",
                                                   "RSAPublicKey": service.rsa_public_key}}
        assert service.url.startswith("http://127.0.0.1:")

        # The notices as the client asks for them: anonymous, unencrypted, compact.
        status, headers, body = fetch(
            service.url + "/basic/officialmessage/message?clientPlatform=&messageType=&current=1&pageSize=20",
            headers={"Accept": "application/x-memorypack"})
        assert status == 200 and headers["Content-Type"] == "application/x-memorypack"
        # ApiRsp<T>: three members, code 200 (int32 little-endian), then the message and the content.
        assert body[0] == 3 and struct.unpack("<i", body[1:5])[0] == 200
        assert b"World notice" in body and b"Second notice" in body

        # A scenario swapped while running; a path the service does not know.
        scenario = dict(service.scenario, notices=[])
        service.load(scenario)
        _, _, empty = fetch(service.url + "/basic/officialmessage/message?current=1&pageSize=20")
        assert b"World notice" not in empty
        assert fetch(service.url + "/no/such/endpoint")[0] == 404

        seen = service.requests()
        assert [r.route for r in seen] == ["/basic/officialmessage/message", "/basic/officialmessage/message",
                                           "/no/such/endpoint"]
        assert seen[0].header("Accept") == "application/x-memorypack" and seen[0].read["encrypted"] is False
    assert service.returncode == 0


def test_game_service_searches_its_script_workshop_by_name_page_by_page():
    scripts = [{"Name": name, "Version": "1"} for name in ("Store helper", "Community translation", "Store prices")]
    with world.GameService(dict(world.service.default_scenario(), scripts=scripts)) as service:
        # /accelerator/scripts/<page>/<page size>/<name>, the name percent-encoded.
        for path, shown, hidden in (("/1/20/store", [b"Store helper", b"Store prices"], [b"Community"]),
                                    ("/2/1/store", [b"Store prices"], [b"Store helper", b"Community"]),
                                    ("/1/20/Community%20tr", [b"Community translation"], [b"Store"]),
                                    ("/1/20/", [b"Store helper", b"Community translation", b"Store prices"], []),
                                    ("/1/20/nothing", [], [b"Store", b"Community"])):
            status, _, body = fetch(service.url + "/accelerator/scripts" + path)
            assert status == 200, path
            assert all(name in body for name in shown), (path, body)
            assert not any(name in body for name in hidden), (path, body)


def test_game_service_answers_the_core_script_and_the_versions_asked_for():
    core_id = "00000000-0000-0000-0000-000000000001"
    scenario = dict(world.service.default_scenario(),
                    core={"Id": core_id, "Name": "World core", "Version": "1.0"},
                    scriptinfos=[{"Id": core_id, "Version": "1.1"},
                                 {"Id": "5e1c0a2b-0000-4000-8000-00000000000f", "Version": "7.7"}])
    with world.GameService(scenario) as service:
        status, _, body = fetch(service.url + "/accelerator/scripts/gm")
        assert status == 200 and b"World core" in body, body
        # The ids asked for, in the compact form: a count, then each id (the last byte is 1).
        asked = struct.pack("<i", 1) + bytes(15) + b"\x01"
        status, _, body = fetch(service.url + "/accelerator/scripts", data=asked)
        assert status == 200 and b"1.1" in body and b"7.7" not in body, body
        assert [r.read.get("ids") for r in service.requests() if r.method == "POST"] == [[core_id]]


def test_game_service_refuses_a_scenario_that_does_not_fit_its_records():
    service = world.GameService({"notices": [{"PushTime": "not a time"}]})
    with pytest.raises(RuntimeError, match="does not fit"):
        service.start()


def test_steam_web_signs_in_lists_and_takes_confirmations(profile):
    with world.SteamWeb() as steam:
        world.configure_program(profile, steam_web=steam)
        settings = json.loads((world.app_data(profile) / "Settings/SteamWebSettings.json").read_text())
        assert set(settings["SteamWebSettings"].values()) == {steam.url}

        # The password key as the sign-in asks for it: a form with the message in Base64.
        form = urllib.parse.urlencode(
            {"input_protobuf_encoded": base64.b64encode(protobuf_text(1, "alice")).decode()}).encode()
        status, headers, body = fetch(steam.url + "/IAuthenticationService/GetPasswordRSAPublicKey/v1/", form,
                                      {"Content-Type": "application/x-www-form-urlencoded"})
        assert status == 200 and headers["X-eresult"] == "1" and len(body) > 100

        _, _, listed = fetch(steam.url + "/mobileconf/getlist?p=android%3Adevice&a=76561198000000042&tag=list")
        assert [c["id"] for c in json.loads(listed)["conf"]] == ["11", "12"]
        fetch(steam.url + "/mobileconf/ajaxop?op=allow&cid=11&ck=n11&tag=accept")
        assert [c["id"] for c in steam.confirmations()] == ["12"]
        assert steam.answered() == [["11", "allow"]]

        seen = steam.requests()
        assert [r.route for r in seen] == ["/IAuthenticationService/GetPasswordRSAPublicKey/v1/",
                                           "/mobileconf/getlist", "/mobileconf/ajaxop"]
        assert seen[2].read["fields"]["op"] == "allow"


def test_https_origin_serves_its_names_under_its_own_authority():
    with world.HttpsOrigin() as origin:
        assert origin.url.startswith("https://127.0.0.1:")
        context = ssl.create_default_context(cafile=str(origin.ca_pem))
        status, _, body = fetch(origin.url + "/page", headers={"Host": "origin.world.test"}, context=context)
        assert status == 200 and b"origin.world.test" in body
        # Without its authority the origin is not trusted.
        with pytest.raises(urllib.error.URLError):
            fetch(origin.url + "/", context=ssl.create_default_context())
        assert [(r.method, r.path, r.read["host"]) for r in origin.requests()] == [
            ("GET", "/page", "origin.world.test")]


def test_notifications_show_and_close_on_a_bus_of_their_own(profile):
    with world.Notifications() as notifications:
        env = {"DBUS_SESSION_BUS_ADDRESS": notifications.bus}
        assert notifications.configure(profile) == env

        def call(method, *arguments):
            done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                   "--object-path", "/org/freedesktop/Notifications", "--method",
                                   f"org.freedesktop.Notifications.{method}", *arguments],
                                  env={"PATH": "/usr/bin:/bin", **env}, capture_output=True, text=True, timeout=WAIT)
            assert done.returncode == 0, done.stderr
            return done.stdout.strip()

        assert call("Notify", "app", "0", "", "Title", "Downloading: 5%", "[]", "{'value': <5>}", "int32 -1") == \
            "(uint32 1,)"
        assert call("Notify", "app", "1", "", "Title", "Downloading: 50%", "[]", "{'value': <50>}", "int32 -1") == \
            "(uint32 1,)"
        call("CloseNotification", "1")
        assert [(n["id"], n["body"], n["hints"]["value"]) for n in notifications.shown()] == \
            [(1, "Downloading: 5%", 5), (1, "Downloading: 50%", 50)]
        assert [r.read for r in notifications.requests() if r.method == "CloseNotification"] == [{"id": 1}]


def test_telemetry_takes_the_batches_of_logs_and_is_pointed_at_by_the_settings(profile):
    with world.Telemetry(usage_statistics=False) as telemetry:
        telemetry.configure(profile)
        written = json.loads((world.app_data(profile) / "Settings" / "TelemetrySettings.json").read_text())
        assert written == {"TelemetrySettings": {"AnalyticsBaseAddress": telemetry.url,
                                                 "AppSecret": world.Telemetry.secret, "SendUsageStatistics": False}}
        logs = [{"type": "startSession"}, {"type": "event", "name": "PageActivation",
                                           "properties": {"PageName": "Settings"}}]
        status, _, body = fetch(f"{telemetry.url}/bigdataanalysis/logs", json.dumps({"logs": logs}).encode(),
                                {"App-Secret": "s", "Content-Type": "application/json"})
        assert (status, json.loads(body)) == (200, {"status": "Success"})
        assert fetch(f"{telemetry.url}/elsewhere", b"{}")[0] == 404
        assert telemetry.logs() == logs
        assert telemetry.events() == [("PageActivation", {"PageName": "Settings"})]
        assert telemetry.secrets() == {"s"}


def test_stand_ins_end_when_their_input_ends():
    origin = world.HttpsOrigin()
    service = world.GameService()
    for stand_in in (origin, service):
        stand_in.start()
        stand_in._process.stdin.close()
        assert stand_in._process.wait(timeout=WAIT) == 0
        stand_in.stop()


def test_steam_folder_is_laid_out_as_steam_does_and_its_cache_reads_back(profile):
    steam = world.SteamFolder()
    world.configure_program(profile, steam=steam)
    home = Path(profile.home)
    assert (home / ".steam/steam").resolve() == steam.path
    registry = (home / ".steam/registry.vdf").read_text()
    assert f'"SteamPath"\t\t"{steam.path}"' in registry and '"AutoLoginUser"\t\t"alice"' in registry
    folders = (steam.path / "steamapps/libraryfolders.vdf").read_text()
    assert str(home / "SteamLibrary") in folders and str(home / "UnpluggedDrive/SteamLibrary") in folders
    assert not (home / "UnpluggedDrive").exists()
    assert (steam.path / "steamapps/appmanifest_10.acf").exists()
    assert (home / "SteamLibrary/steamapps/appmanifest_20.acf").exists()
    assert not (steam.path / "steamapps/appmanifest_40.acf").exists()
    assert '"bob"' in (steam.path / "config/loginusers.vdf").read_text()
    assert (steam.path / f"userdata/{2**31 + 7}/config/localconfig.vdf").exists()
    assert [(a["appid"], a["name"]) for a in steam.read_appinfo()] == [
        (10, "World Strike"), (20, "World Fortress"), (30, "World Tools"), (40, "World Soundtrack")]
    # Every typed value the writers know goes in; one they do not is refused with a message.
    with pytest.raises(RuntimeError, match=r"\$int128"):
        steam.write_appinfo({"apps": [{"appid": 1, "table": {"appinfo": {"x": {"$int128": "1"}}}}]})
    shard = world.SteamFolder(appinfo_format="shard")
    shard.configure(world.Profile.create(Path(profile.home).parent / "shard"))
    assert len(shard.read_appinfo(shard.path / "appcache/appinfo/appinfo_00.vdf")) == 4


def test_fake_steam_client_lies_where_the_bridge_loads_it(profile):
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    environment = world.configure_program(profile, steamclient=client, steam=steam)
    library = steam.path / "linux64/steamclient.so"
    assert environment == {"LUMORA_FAKE_STEAMCLIENT_SCRIPT": str(client.folder / "script.json")}
    assert json.loads(Path(environment["LUMORA_FAKE_STEAMCLIENT_SCRIPT"]).read_text())["steamId"] == \
        steam.users[0].steam_id
    assert {"CreateInterface", "Steam_BGetCallback", "Steam_FreeLastCallback"} <= exports(library)


def test_fake_bot_is_the_bots_executable_and_serves_on_loopback(profile):
    bot = world.FakeBot()
    world.configure_program(profile, bot=bot)
    settings = world.app_data(profile) / "Plugins" / world.service.BOT_PLUGIN / "Settings/VUZSettings.json"
    assert json.loads(settings.read_text())["VUZSettings"]["ArchiSteamFarmExePath"] == str(bot.executable)
    assert bot.url is None
    # What the program does: IPC.config with its port, then the bot started from its folder.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    (bot.folder / "config/IPC.config").write_text(
        json.dumps({"Kestrel": {"Endpoints": {"Http": {"Url": f"http://127.0.0.1:{port}"}}}}))
    process = subprocess.Popen([str(bot.executable)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        assert process.stdout.readline().startswith(b"Fake bot starting")
        assert process.stdout.readline().startswith(b"Initialized")
        status, _, body = fetch(bot.url + "/Api/ASF", headers={"Authentication": "secret"})
        assert status == 200 and json.loads(body)["Success"] is True
        assert bot.requests() == ["GET /Api/ASF auth=secret "]
    finally:
        process.terminate()
        process.wait(timeout=WAIT)


def test_fake_partner_is_linked_into_the_program_folder_only_while_it_runs(profile):
    with world.FakePartner({"installed": True}) as partner:
        environment = world.configure_program(profile, partner=partner)
        assert partner.link.is_symlink()
        assert set(environment) == {"LUMORA_FAKE_XUNYOU_SCRIPT", "LUMORA_FAKE_XUNYOU_LOG"}
        assert json.loads(Path(environment["LUMORA_FAKE_XUNYOU_SCRIPT"]).read_text()) == {"installed": True}
        assert {"fake_xunyou_reload", "fake_xunyou_idle"} <= exports(partner.link)
    assert not partner.link.exists()
    assert built("tests/fake-partner/native/linux-x64/libxunyoucall64.so").exists()
