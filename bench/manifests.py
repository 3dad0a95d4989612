#!/usr/bin/env python3
"""Writes a multi-document manifest file of about SIZE bytes to standard output: one tenant,
then data sources, data views and outputs in turn, the data views carrying tables, value
nodes and group-bys as users write them. Usage: manifests.py [SIZE] (default 10 MB)."""
import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 10 * 1024 * 1024

TENANT = """kind: Tenant
name: bench
displayName: Benchmark tenant
active: true
"""

SOURCE = """kind: DataSource
name: source_{i}
tenant: bench
config:
  postgres:
    reader_script: null
    writer_script: null
    connection_string: postgresql://reader@db{i}.bench.example:5432/sales
"""

VIEW = """kind: DataView
name: view_{i}
tenant: bench
definition:
  source_type: PythonSqlConnector
  source_name: source_{i}
  request: select id, region, quantity, price from orders_{i} where ordered_on >= :since
  view_name: view_{i}
  params:
    - name: since
      optional: true
      default: "2024-01-01"
      description: first day of the orders
    - region
  joinables: {{}}
  param_dependencies: {{}}
  local_nodes:
    - name: unit_price_{i}
      spec:
        type: SqlValueNode
        sql_projection: price
        data_view_name: prices
        data_type: Float
        column_name: null
    - name: priced_{i}
      spec:
        type: Table
        value_nodes:
          - - orders
            - id
          - - orders
            - region
          - - orders
            - quantity
          - unit_price_{i}
        table_operations:
          - Filter:
              Greater:
                - Value:
                    Node: quantity
                - Value:
                    Int: 0
          - WithColumns:
              - - revenue
                - BinaryExpression:
                    operator: Multiply
                    left:
                      Value:
                        Node: quantity
                    right:
                      Value:
                        Node: unit_price_{i}
    - name: by_region_{i}
      spec:
        type: GroupBy
        attributes:
          - - priced_{i}
            - region
        value_nodes:
          - Sum:
              - priced_{i}
              - revenue
        filter: 'True'
"""

OUTPUT = """kind: Output
name: output_{i}
tenant: bench
config:
  snowflake:
    table: RESULTS_{i}
    schema: REPORTING
    datasource: source_{i}
"""

out = sys.stdout
written = 0
out.write(TENANT)
written += len(TENANT)
i = 0
while written < size:
    for template in (SOURCE, VIEW, VIEW, OUTPUT):
        doc = "---\n" + template.format(i=i)
        out.write(doc)
        written += len(doc)
    i += 1
