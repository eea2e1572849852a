#!/usr/bin/env python3
"""Checks the services' OpenAPI 3.1 descriptions with python3-jsonschema.

    check_openapi.py DOC...
        Every schema of each document (components and inline ones) is a valid
        JSON Schema 2020-12 schema, every "$ref" resolves, every operation has
        responses, and every example validates against its schema.

    check_openapi.py --answer DOC METHOD TARGET STATUS CONTENT_TYPE BODY_FILE
        One answer of a service against its description: the operation of
        METHOD and TARGET (or the document's x-unrouted-responses), the
        response of STATUS, and the body against that response's schema.

Exits 0 when everything conforms, 1 with the problems on standard error.
"""
import json
import sys

from jsonschema import Draft202012Validator, RefResolver

METHODS = ("get", "put", "post", "delete", "options", "head", "patch", "trace")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def validator(doc, schema):
    return Draft202012Validator(schema, resolver=RefResolver.from_schema(doc))


def resolve(doc, obj):
    """Follows "$ref" chains of response, header and parameter objects."""
    for _ in range(16):
        if not isinstance(obj, dict) or "$ref" not in obj:
            return obj
        obj = pointer(doc, obj["$ref"])
    return obj


def pointer(doc, ref):
    if not ref.startswith("#/"):
        raise KeyError(ref)
    at = doc
    for token in ref[2:].split("/"):
        at = at[token.replace("~1", "/").replace("~0", "~")]
    return at


def walk_refs(doc, node, where, problems):
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "$ref" and isinstance(value, str):
                try:
                    pointer(doc, value)
                except (KeyError, TypeError):
                    problems.append(f"{where}: unresolved reference {value}")
            else:
                walk_refs(doc, value, f"{where}/{key}", problems)
    elif isinstance(node, list):
        for i, value in enumerate(node):
            walk_refs(doc, value, f"{where}/{i}", problems)


def media_schemas(doc):
    """(where, media type object) of every request body and response."""
    out = []
    components = doc.get("components", {})
    for name, response in components.get("responses", {}).items():
        for media, content in response.get("content", {}).items():
            out.append((f"components/responses/{name}/{media}", content))
    for path, item in doc.get("paths", {}).items():
        for method in METHODS:
            op = item.get(method)
            if op is None:
                continue
            body = resolve(doc, op.get("requestBody", {}))
            for media, content in body.get("content", {}).items():
                out.append((f"{method} {path} request {media}", content))
            for status, response in op.get("responses", {}).items():
                response = resolve(doc, response)
                for media, content in response.get("content", {}).items():
                    out.append((f"{method} {path} {status} {media}", content))
    return out


def check_document(path):
    problems = []
    doc = load(path)
    if not str(doc.get("openapi", "")).startswith("3.1."):
        problems.append("openapi is not 3.1.x")
    for key in ("info", "paths", "components"):
        if key not in doc:
            problems.append(f"{key} is missing")
    walk_refs(doc, doc, "#", problems)
    components = doc.get("components", {})
    for name, schema in components.get("schemas", {}).items():
        try:
            Draft202012Validator.check_schema(schema)
        except Exception as e:  # noqa: BLE001 - reported, not raised
            problems.append(f"components/schemas/{name}: {e}")
    for kind in ("parameters", "headers"):
        for name, obj in components.get(kind, {}).items():
            try:
                Draft202012Validator.check_schema(obj.get("schema", {}))
            except Exception as e:  # noqa: BLE001
                problems.append(f"components/{kind}/{name}: {e}")
    for path, item in doc.get("paths", {}).items():
        for method in METHODS:
            op = item.get(method)
            if op is not None and not op.get("responses"):
                problems.append(f"{method} {path}: no responses")
    operation_ids = []
    for item in doc.get("paths", {}).values():
        operation_ids += [item[m]["operationId"] for m in METHODS if m in item and "operationId" in item[m]]
    if len(operation_ids) != len(set(operation_ids)):
        problems.append("operationIds are not unique")
    for where, content in media_schemas(doc):
        schema = content.get("schema")
        if schema is None:
            continue
        try:
            Draft202012Validator.check_schema(schema)
        except Exception as e:  # noqa: BLE001
            problems.append(f"{where}: {e}")
            continue
        examples = []
        if "example" in content:
            examples.append(content["example"])
        examples += [e.get("value") for e in content.get("examples", {}).values()]
        for example in examples:
            for error in validator(doc, schema).iter_errors(example):
                problems.append(f"{where} example: {error.message}")
    return problems


def segments(path):
    return path.split("/")[1:]


def find_operation(doc, method, path):
    actual = segments(path)
    best, best_params = None, None
    for template, item in doc.get("paths", {}).items():
        op = item.get(method)
        if op is None:
            continue
        wanted = segments(template)
        if len(wanted) != len(actual):
            continue
        params, match = 0, True
        for w, a in zip(wanted, actual):
            if w.startswith("{") and w.endswith("}"):
                params += 1
                name = w[1:-1]
                schema = None
                for p in op.get("parameters", []) + item.get("parameters", []):
                    p = resolve(doc, p)
                    if p.get("in") == "path" and p.get("name") == name:
                        schema = p.get("schema")
                        break
                if not a or (schema is not None and not validator(doc, schema).is_valid(a)):
                    match = False
            elif w != a:
                match = False
        if match and (best is None or params < best_params):
            best, best_params = op, params
    return best


def check_answer(doc_path, method, target, status, content_type, body_file):
    doc = load(doc_path)
    method = method.lower()
    path = target.split("?", 1)[0]
    op = find_operation(doc, method, path)
    if op is not None:
        responses = op["responses"]
    else:
        unrouted = doc.get("x-unrouted-responses", {})
        responses = unrouted.get(method, unrouted.get("default", {}))
    response = None
    for key in (str(status), str(status)[0] + "XX", "default"):
        if key in responses:
            response = resolve(doc, responses[key])
            break
    if response is None:
        return [f"status {status} is not documented for {method.upper()} {path}"]
    with open(body_file, "rb") as f:
        body = f.read()
    content = response.get("content", {})
    if not content:
        return [] if not body else ["a body was sent where none is documented"]
    media = content_type.split(";", 1)[0].strip()
    if media not in content:
        return [f"content type {media!r} is not documented"]
    if media != "application/json":
        return []
    try:
        value = json.loads(body.decode("utf-8"))
    except ValueError as e:
        return [f"the body is not JSON: {e}"]
    schema = content[media].get("schema", {})
    return [f"{'/'.join(str(p) for p in e.absolute_path) or '$'}: {e.message}"
            for e in validator(doc, schema).iter_errors(value)]


def main(argv):
    if len(argv) >= 2 and argv[1] == "--answer":
        if len(argv) != 8:
            print(__doc__, file=sys.stderr)
            return 2
        problems = check_answer(argv[2], argv[3], argv[4], int(argv[5]), argv[6], argv[7])
        for p in problems:
            print(f"{argv[3]} {argv[4]} ({argv[5]}): {p}", file=sys.stderr)
        return 1 if problems else 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path in argv[1:]:
        problems = check_document(path)
        for p in problems:
            print(f"{path}: {p}", file=sys.stderr)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
