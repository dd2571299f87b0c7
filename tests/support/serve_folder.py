"""Serves the files of a folder over HTTP on a free port of 127.0.0.1, for the update tests.

    serve_folder.py ROOT PORT_FILE

The port is written to PORT_FILE (whole, by a rename) once the server listens.
"""
import functools
import http.server
import os
import sys

root, port_file = sys.argv[1], sys.argv[2]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_port))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
