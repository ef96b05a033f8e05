#!/usr/bin/env bash
# qvlink-records against a throwaway PostgreSQL server: the schema applied twice, and twice over
# versions 1 and 2 with their rows, record files
# pushed twice with lines that are no record and an old line twice, the report from the database
# against the report from the files (bounded by --since and --until, each CSV table read whole),
# pushes killed at random moments, the roles stations and
# dashboards log in with, the floor from the stations' live state, and a server that is away or
# proves itself with a certificate.
# usage: records_db_test.sh QVLINK_RECORDS RECORD_MAKER
set -u
here=$(dirname "$(realpath "$0")")
. "$here/checks.sh"
. "$here/../support/pg_cluster.sh"
export LC_ALL=C
records=$(realpath "$1") maker=$(realpath "$2")
work=$(mktemp -d)
chmod 755 "$work"
trap 'pg_cluster_remove; rm -rf "$work"' EXIT
trap "exit 1" INT TERM
cd "$work" || exit 1
pg_cluster_init "$work/pg" || exit 1
pg_cluster_start || exit 1
PG_DB=postgres pg_sql "CREATE DATABASE qvlink" || exit 1
db="host=$PG_DIR port=$PG_PORT user=postgres dbname=qvlink"

run() {  # run NAME COMMAND...: stdout in NAME.out, stderr in NAME.err, the exit status in $status
    local name="$1"
    shift
    "$@" > "$name.out" 2> "$name.err"
    status=$?
}
ran() {  # ran NAME STATUS: the last `run NAME` ended with STATUS
    [ "$status" = "$2" ] || { echo "     ($1 ended with $status, not $2: $(head -c 300 "$1.err"))"; return 1; }
}
says() { grep -qF -- "$2" "$1" || { echo "     ($1 does not say '$2': $(head -c 300 "$1"))"; return 1; }; }
not_says() { ! grep -qF -- "$2" "$1" || { echo "     ($1 says '$2': $(head -c 300 "$1"))"; return 1; }; }
rows() { pg_sql "SELECT count(*) FROM records"; }
apply_schema() { "$records" schema | psql "$db" -X -q -v ON_ERROR_STOP=1; }
schema_now() {  # the database's schema and grants, and the roles
    # Without the lines that fence the dump with a key of the moment's making.
    "$PG_BIN/pg_dump" --schema-only "$db" | grep -vE '^\\(un)?restrict '
    pg_sql "SELECT rolname, rolcanlogin FROM pg_roles WHERE rolname LIKE 'qvlink%' ORDER BY 1"
    pg_sql "SELECT version FROM schema_version"
}

echo "== the schema applied twice"
check "the schema applies" apply_schema
schema_now > schema1.txt
check "the schema applies again" apply_schema
schema_now > schema2.txt
check "the schema has its table, grants and roles" \
    grep -q "GRANT INSERT ON TABLE public.records TO qvlink_insert" schema1.txt
check "applied again, nothing changed" cmp schema1.txt schema2.txt

echo "== the schema applied over versions 1 and 2, with their rows, twice"
dump() { "$PG_BIN/pg_dump" --schema-only "$1" | grep -vE '^\\(un)?restrict '; }
today=$(PG_DB=qvlink pg_sql "SELECT max(version) FROM schema_version")
for version in 1 2; do
    PG_DB=postgres pg_sql "CREATE DATABASE qvlink_v$version" || exit 1
    old="host=$PG_DIR port=$PG_PORT user=postgres dbname=qvlink_v$version"
    "$maker" 40 "st-v$version" > "v$version.jsonl"
    check "version $version applies" \
        psql "$old" -X -q -v ON_ERROR_STOP=1 -f "$here/records_schema_$version.sql"
    run "v$version-push" "$records" push --database "$old" "v$version.jsonl"
    check "version $version takes records" ran "v$version-push" 0
    for time in once twice; do
        check "today's schema applies over version $version $time" \
            sh -c "'$records' schema | psql '$old' -X -q -v ON_ERROR_STOP=1"
        check "over version $version $time: the records stay" \
            [ "$(PG_DB=qvlink_v$version pg_sql "SELECT count(*) FROM records")" = 40 ]
        check "over version $version $time: it says both versions" \
            [ "$(PG_DB=qvlink_v$version pg_sql "SELECT string_agg(version::text, ' ' ORDER BY version) FROM schema_version")" = "$version $today" ]
        check "over version $version $time: the same schema as made afresh" \
            cmp <(dump "$db") <(dump "$old")
    done
    run "v$version-report" "$records" report --database "$old" --format csv
    check "over version $version: the report counts the records" \
        [ "$(awk -F, 'NR > 1 { n += $5 + $6 + $7 } END { print n }' "v$version-report.out")" = 40 ]
done

echo "== two files pushed twice"
"$maker" 500 st-a > made-a.jsonl
"$maker" 300 st-b 3 > made-b.jsonl
# A line written before lines had ids and stations.
old=$(head -n 1 made-b.jsonl | jq -c 'del(.record_id, .station) | .schema = 1')
{ head -n 200 made-a.jsonl; echo garbage; tail -n +201 made-a.jsonl; echo "$old"; echo "$old"; } > a.jsonl
{ cat made-b.jsonl; echo "$old"; sed -n 7p made-a.jsonl; } > b.jsonl
# 800 records made, the old line once: 801 records.
run push1 "$records" push --database "$db" a.jsonl b.jsonl
check "first push: lines that are no record exit 1" ran push1 1
check "first push: a.jsonl's summary" says push1.out \
    "a.jsonl: 503 lines: 501 sent, 1 already there, 1 skipped (line 201: not a JSON object)"
check "first push: b.jsonl's summary" says push1.out \
    "b.jsonl: 302 lines: 300 sent, 2 already there, 0 skipped"
check "first push: the total" says push1.out "total: 801 sent, 3 already there, 1 skipped"
run push2 "$records" push --database "$db" a.jsonl b.jsonl
check "second push: exit 1 again" ran push2 1
check "second push: all already there" says push2.out "total: 0 sent, 804 already there, 1 skipped"
check "one row per record" [ "$(rows)" = 801 ]
for format in table csv; do
    run "db-$format" "$records" report --database "$db" --format "$format"
    run "files-$format" "$records" report --format "$format" a.jsonl b.jsonl
    check "report as $format from the database" ran "db-$format" 0
    check "report as $format from the files" ran "files-$format" 0
    check "report as $format: the database's equals the files'" cmp "db-$format.out" "files-$format.out"
done
check "the report from files says what it left out" says files-table.err \
    "1 line that is no record was left out"
check "the report counts every record once" [ "$(awk -F, 'NR > 1 && NF == 8 { n += $5 + $6 + $7 } END { print n }' db-csv.out)" = 801 ]
check "the old line's station is its host" says db-table.out "bench-host"
run db-some "$records" report --database "$db" --since 2026-01-05T06:30 --station st-a --format csv
run files-some "$records" report --since 2026-01-05T06:30 --station st-a --format csv a.jsonl b.jsonl
check "--since and --station: the database's equals the files'" cmp db-some.out files-some.out
check "--since and --station: some records" [ "$(awk -F, 'NR > 1 && NF == 8 { n += $5 + $6 + $7 } END { print n }' db-some.out)" = 242 ]
for table in yield causes; do
    for format in table csv; do
        bounds=(--since 2026-01-05T06:10 --until "2026-01-05 06:40" --table "$table" --format "$format")
        run "db-$table-$format" "$records" report --database "$db" "${bounds[@]}"
        run "files-$table-$format" "$records" report "${bounds[@]}" a.jsonl b.jsonl
        check "--until, --table $table as $format: the database's equals the files'" \
            cmp "db-$table-$format.out" "files-$table-$format.out"
    done
done
# Each file's receivers start every 7 s from 06:00:00: from 06:10:00 until before 06:40:00 are the
# 87th to the 343rd of st-a's (257) and the 87th to the 300th of st-b's (214).
check "--until: the receivers of the range" \
    [ "$(awk -F, 'NR > 1 { n += $5 + $6 + $7 } END { print n }' db-yield-csv.out)" = 471 ]
check "--table causes: the causes alone" says db-causes-table.out "Failure causes"
check "--table causes: no yield" not_says db-causes-table.out "first-pass yield"
run until-early "$records" report --database "$db" --since 2026-01-05T06:40 --until 2026-01-05T06:40
check "--until not after --since: a usage error" ran until-early 2
check "--until not after --since: said" says until-early.err "is not after --since"
# A CSV reader takes each table whole: PostgreSQL's own, as a table of the same columns.
for table in yield causes; do
    run "whole-$table" "$records" report --database "$db" --format csv --table "$table"
done
read_csv() {  # read_csv FILE COLUMNS SUM: SUM over the rows of FILE read as a table of COLUMNS
    pg_sql "CREATE TEMP TABLE t ($2); COPY t FROM STDIN (FORMAT csv, HEADER match);
            SELECT sum($3) FROM t" < "$1"
}
check "the yield's CSV read whole counts every record" [ "$(read_csv whole-yield.out "station text,
    port text, firmware text, sha256 text, completed int, failed int, stopped int,
    first_pass_yield numeric" "completed + failed + stopped")" = 801 ]
check "the causes' CSV read whole counts every failed record" [ "$(read_csv whole-causes.out \
    "result text, phase text, count int, share numeric, cumulative_share numeric" count)" = \
    "$(awk -F, 'NR > 1 { n += $6 } END { print n }' whole-yield.out)" ]

echo "== push: a file that cannot be read among others, and the progress of a slow one"
pg_sql "TRUNCATE records"
run gap "$records" push --database "$db" a.jsonl missing.jsonl b.jsonl
check "a file that cannot be read: exit 2" ran gap 2
check "a file that cannot be read: named" says gap.err "missing.jsonl"
check "a file that cannot be read: the file after it is sent" says gap.out \
    "b.jsonl: 302 lines: 300 sent, 2 already there, 0 skipped"
check "a file that cannot be read: the total" says gap.out "total: 801 sent, 3 already there, 1 skipped"
# Every batch takes the server 2.5 s, so the progress line comes after the first batch of 10,000
# lines, of which 200 are there already and one is no record.
pg_sql "TRUNCATE records"
head -n 200 made-a.jsonl > first200.jsonl
run first200 "$records" push --database "$db" first200.jsonl
{ cat made-a.jsonl; echo garbage; "$maker" 10000 st-c; } > slow.jsonl
pg_sql "CREATE FUNCTION slow_batch() RETURNS trigger LANGUAGE plpgsql AS
            \$\$ BEGIN PERFORM pg_sleep(2.5); RETURN NULL; END \$\$;
        CREATE TRIGGER slow_batch AFTER INSERT ON records FOR EACH STATEMENT
            EXECUTE FUNCTION slow_batch()"
run slow "$records" push --database "$db" slow.jsonl
pg_sql "DROP TRIGGER slow_batch ON records; DROP FUNCTION slow_batch()"
check "a slow push: done" ran slow 1
check "a slow push: its progress counts what was sent, there and skipped" says slow.err \
    "slow.jsonl: 10000 lines so far: 9799 sent, 200 already there, 1 skipped"
check "a slow push: the summary" says slow.out \
    "slow.jsonl: 10501 lines: 10300 sent, 200 already there, 1 skipped"

echo "== pushes killed at random moments"
"$maker" 200000 big > big.jsonl
pg_sql "TRUNCATE records"
torn=0
for _ in $(seq 20); do
    "$records" push --database "$db" big.jsonl > kill.out 2>&1 &
    pid=$!
    # A random moment, not a wait for something: 0 to 3 s.
    sleep "$((RANDOM % 3)).$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    n=$(rows)
    # Each batch of 10,000 lines is one transaction: a kill leaves whole batches.
    [ $((n % 10000)) = 0 ] || torn=$((torn + 1))
    echo "     killed after ${n} rows"
done
check "a killed push leaves whole batches" [ "$torn" = 0 ]
run full "$records" push --database "$db" big.jsonl
check "the push after them completes" ran full 0
check "the push after them: every line sent or there" \
    grep -qE "^big.jsonl: 200000 lines: [0-9]+ sent, [0-9]+ already there, 0 skipped$" full.out
check "every line once" [ "$(pg_sql "SELECT count(*) || ' ' || count(DISTINCT record_id) FROM records")" = "200000 200000" ]

echo "== roles"
pg_sql "TRUNCATE records"
pg_sql "CREATE ROLE station1 LOGIN PASSWORD 'pw-station1' IN ROLE qvlink_insert;
        CREATE ROLE station2 LOGIN PASSWORD 'pw-station2' IN ROLE qvlink_insert;
        CREATE ROLE dashboard LOGIN PASSWORD 'pw-dashboard' IN ROLE qvlink_read;
        CREATE ROLE stranger LOGIN PASSWORD 'pw-stranger'"
check "passwords are kept as SCRAM" [ "$(pg_sql "SELECT count(*) FROM pg_authid WHERE rolpassword LIKE 'SCRAM-SHA-256\$%'")" = 4 ]
for host in 127.0.0.1 localhost; do
    for role in station1 dashboard stranger; do echo "$host:$PG_PORT:qvlink:$role:pw-$role"; done
    echo "$host:$PG_PORT:qvlink:station2:not-its-password"
done > pgpass
chmod 600 pgpass
export PGPASSFILE="$work/pgpass"
tcp="host=127.0.0.1 port=$PG_PORT dbname=qvlink"
head -n 50 made-a.jsonl > small.jsonl
run st-push "$records" push --database "$tcp user=station1" small.jsonl
check "a station's role pushes" ran st-push 0
check "a station's role pushes its lines" [ "$(rows)" = 50 ]
run st-report "$records" report --database "$tcp user=station1"
check "a station's role may not report" ran st-report 2
check "a station's role may not report: said" says st-report.err "permission denied for table records"
run rd-report "$records" report --database "$tcp user=dashboard" --format csv
check "a dashboard's role reports" ran rd-report 0
check "a dashboard's role reports the records" \
    [ "$(awk -F, 'NR > 1 && NF == 8 { n += $5 + $6 + $7 } END { print n }' rd-report.out)" = 50 ]
run rd-day "$records" report --database "$tcp user=dashboard" --format csv --since 2026-01-05 --until 2026-01-06
check "a dashboard's role reports a day" ran rd-day 0
for query in "yield_by_hour_between(now() - interval '1 day', now())" \
    "failure_causes_between(now() - interval '1 day', now())" \
    "failure_causes_by_hour_between(now() - interval '1 day', now())"; do
    check "a dashboard's role reads $query" \
        psql "$tcp user=dashboard" -X -q -o /dev/null -v ON_ERROR_STOP=1 -c "SELECT * FROM $query"
    run st-bounded psql "$tcp user=station1" -X -q -v ON_ERROR_STOP=1 -c "SELECT * FROM $query"
    check "a station's role may not read $query" says st-bounded.err "permission denied for function"
done
run rd-push "$records" push --database "$tcp user=dashboard" small.jsonl
check "a dashboard's role may not push" ran rd-push 2
check "a dashboard's role may not push: said" says rd-push.err "permission denied for table records"
run x-push "$records" push --database "$tcp user=stranger" small.jsonl
run x-report "$records" report --database "$tcp user=stranger"
check "a role in neither may not push" ran x-push 2
check "a role in neither may not push: said" says x-push.err "permission denied for table records"
check "a role in neither may not report" ran x-report 2
check "a role in neither may not report: said" says x-report.err "permission denied for table records"
run wrong "$records" push --database "$tcp user=station2" small.jsonl
check "a wrong password is refused" ran wrong 2
check "a wrong password is refused: said" says wrong.err \
    "cannot reach the database at 127.0.0.1:$PG_PORT/qvlink"
check "a wrong password is refused: why" says wrong.err \
    'password authentication failed for user "station2"'
chmod 644 pgpass
run loose "$records" push --database "$tcp user=station1" small.jsonl
check "a password file others may read: refused" ran loose 2
check "a password file others may read: said in words" says loose.err \
    "the password file $work/pgpass is not used: others may read it (mode 644)"
check "a password file others may read: what to do" says loose.err "chmod 600 $work/pgpass"
check "a password file others may read: libpq's own warning kept off stderr" \
    not_says loose.err "WARNING"
run loose-trusted "$records" push --database "$db" small.jsonl
check "a password file others may read: a server that asks for none still takes the lines" \
    ran loose-trusted 0
check "a password file others may read: asked for none, nothing said" not_says loose-trusted.err "WARNING"
chmod 600 pgpass
run inline "$records" push --database "$tcp user=station1 password=pw-station1" small.jsonl
check "a password in the setting is refused" ran inline 2
check "a password in the setting is refused: where it goes" says inline.err ".pgpass"
run inline-uri "$records" push --database "postgresql://station1:pw-station1@127.0.0.1:$PG_PORT/qvlink" small.jsonl
check "a password in a URI is refused" ran inline-uri 2
check "a password in a URI is refused: where it goes" says inline-uri.err ".pgpass"
echo "== the floor from the stations' live state"
live() {  # live STATION PORT:STATE:WORD...: the state a station sends, as JSON
    local station="$1" ports="" port state word
    shift
    for given in "$@"; do
        IFS=: read -r port state word <<< "$given"
        ports="$ports${ports:+,}{\"port\":\"$port\",\"word\":\"$word\",\"state\":\"$state\",\"completed\":7,\"failed\":1}"
    done
    echo "{\"station\":\"$station\",\"program\":\"qvlink-cli\",\"version\":\"1.1\",\"ports\":[$ports]}"
}
run no-floor "$records" status --database "$tcp user=dashboard"
check "status before any station: exit 0" ran no-floor 0
check "status before any station: said" says no-floor.out "No station has sent its live state."
check "a station's role sends its live state" psql "$tcp user=station1" -X -q -o /dev/null -v ON_ERROR_STOP=1 \
    -c "SELECT station_live('$(live line-3 COM1:serving:Upgrading "COM2:out of service:Out of service" "COM3:waiting:Waiting for its port")')"
check "another station's live state" pg_sql "SELECT station_live('$(live line-7 COM1:serving:Waiting)')"
pg_sql "UPDATE station_ports SET last_seen = now() - interval '5 min' WHERE station = 'line-7'"
run floor "$records" status --database "$tcp user=dashboard"
check "status: ports that need a hand exit 1" ran floor 1
check "status: a station's line" grep -qE '^line-3 +1 +1 +1 +0 +[0-9] s ago$' floor.out
check "status: a silent station's line" grep -qE '^line-7 +1 +0 +0 +0 +5 min 0[0-9] s ago +silent$' floor.out
check "status: out of service" grep -qE '^line-3  COM2  out of service for [0-9] s$' floor.out
check "status: waiting for its port" grep -qE '^line-3  COM3  waiting for its port for [0-9] s$' floor.out
check "status: silent" grep -qE '^line-7  COM1  silent for 5 min 0[0-9] s \(last: serving, Waiting\)$' floor.out
check "status: a serving port needs no hand" not_says floor.out "line-3  COM1"
run st-floor "$records" status --database "$tcp user=station1"
check "a station's role may not read the floor" ran st-floor 2
check "a station's role may not read the floor: said" says st-floor.err "permission denied for view station_health"
run help "$records" status --help
check "status --help names its option" says help.out "--database"

echo "== a record the server refuses, and a last line without its newline"
"$maker" 6 st-c > made-c.jsonl
pg_sql "ALTER TABLE records ADD CONSTRAINT refuses_port CHECK (port <> 'REFUSED')" > /dev/null
{ head -n 2 made-c.jsonl; sed -n 3p made-c.jsonl | jq -c '.port = "REFUSED"'; sed -n 4,5p made-c.jsonl
  sed -n 6p made-c.jsonl | tr -d '\n'; } > c.jsonl
run refused "$records" push --database "$db" c.jsonl
check "a refused record: exit 1" ran refused 1
check "a refused record: only it is left out, named, and the last line goes" says refused.out \
    "c.jsonl: 6 lines: 5 sent, 0 already there, 1 skipped (line 3: the database refused it: "
pg_sql "ALTER TABLE records DROP CONSTRAINT refuses_port" > /dev/null

pg_cluster_stop
run down "$records" push --database "$tcp user=station1" small.jsonl
check "no server: push fails" ran down 2
check "no server: said" says down.err "cannot reach the database at 127.0.0.1:$PG_PORT/qvlink"
run down-report "$records" report --database "$tcp user=dashboard"
check "no server: report fails" ran down-report 2
check "no server: report says so" says down-report.err "cannot reach the database at 127.0.0.1:$PG_PORT/qvlink"
run down-status "$records" status --database "$tcp user=dashboard"
check "no server: status fails" ran down-status 2
check "no server: status says so" says down-status.err "cannot reach the database at 127.0.0.1:$PG_PORT/qvlink"

echo "== a server with a certificate"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
key ca.key && key other-ca.key && key server.key
openssl req -x509 -new -key ca.key -subj "/CN=Line test CA" -days 2 -out ca.crt 2>/dev/null
openssl req -x509 -new -key other-ca.key -subj "/CN=Some other CA" -days 2 -out other-ca.crt 2>/dev/null
openssl req -new -key server.key -subj "/CN=localhost" -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' > server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.crt 2>/dev/null
cp server.crt server.key "$PG_DIR/"
[ "$(id -u)" = 0 ] && chown postgres: "$PG_DIR/server.crt" "$PG_DIR/server.key"
chmod 600 "$PG_DIR/server.key"
check "the server starts with its certificate" pg_cluster_start -c ssl=on \
    -c ssl_cert_file="$PG_DIR/server.crt" -c ssl_key_file="$PG_DIR/server.key"
tls="host=localhost hostaddr=127.0.0.1 port=$PG_PORT dbname=qvlink user=station1 sslmode=verify-full"
run tls "$records" push --database "$tls sslrootcert=$work/ca.crt" small.jsonl
check "verified against its CA, push works" ran tls 0
check "verified against its CA, push works: said" says tls.out "small.jsonl: 50 lines: 0 sent, 50 already there"
run tls-other "$records" push --database "$tls sslrootcert=$work/other-ca.crt" small.jsonl
check "checked against another CA, refused" ran tls-other 2
check "checked against another CA, refused: said" says tls-other.err "cannot reach the database at localhost:$PG_PORT/qvlink"
check "checked against another CA, refused: why" says tls-other.err "certificate verify failed"
report_checks
