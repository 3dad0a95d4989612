#!/usr/bin/env python3
"""Writes a calculation request of about SIZE bytes (argument, default 8 MiB) to stdout: derived
nodes whose rule sets hold comparisons, connectives and nested expressions, then the target."""
import json
import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 8 * 1024 * 1024


def value(i):
    return {"Value": {"Node": ["orders", "amount_%d" % (i % 17)]}}


def node(i):
    rules = []
    for r in range(3):
        condition = {"And": [
            {"Greater": [value(i + r), {"Value": {"Int": r * 10}}]},
            {"Not": {"IsEmpty": {"Value": {"Node": "region"}}}},
            {"StartsWith": [{"Value": {"Node": ["orders", "region"]}}, "E", False]},
        ]}
        on_match = {"BinaryExpression": {"operator": "Multiply", "left": value(i + r),
                                         "right": {"Round": {"input": {"Value": {"Int": 15 + r}},
                                                             "decimals": 2,
                                                             "round_mode": "HalfToEven"}}}}
        rules.append({"condition": condition, "on_match": on_match, "priority": r})
    rule_set = {"rules": rules, "default": {"Value": {"String": "none"}}}
    return {"name": "derived_%d" % i,
            "spec": {"type": "DerivedNode", "rule_set": rule_set, "depend_on": ["orders"],
                     "column_name": None}}


nodes = []
written = 0
i = 0
while written < size:
    n = node(i)
    written += len(json.dumps(n, separators=(",", ":"))) + 1
    nodes.append(n)
    i += 1
json.dump({"graph_nodes": nodes, "target_node_name": "derived_0", "params": {}, "output": None},
          sys.stdout, separators=(",", ":"))
