#!/usr/bin/env python3
"""A made-up GEDCOM 5.5.1 family of N persons for the import's speed: couples with three
children each, every child married to someone from outside, generation after generation,
with dates, places, occupations and notes as other programs write them.
Usage: make-gedcom.py N FILE"""
import sys

GIVEN_F = ["Anna", "Karin", "Märta", "Greta", "Elsa", "Ingrid", "Sigrid", "Astrid"]
GIVEN_M = ["Erik", "Nils", "Per", "Olof", "Sven", "Gustav", "Lars", "Anders"]
SURNAMES = ["Lindgren", "Åberg", "Öst", "Berglund", "Holm", "Ström", "Dahl", "Sjöberg"]
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def main():
    n, path = int(sys.argv[1]), sys.argv[2]
    persons = []   # (sex, given, surname, year, famc, fams list)
    families = []  # (husb, wife, children)

    def person(sex, surname, year, famc=None):
        i = len(persons)
        names = GIVEN_F if sex == "F" else GIVEN_M
        persons.append([sex, names[i % len(names)], surname, year, famc, []])
        return i

    h = person("M", SURNAMES[0], 1700)
    w = person("F", SURNAMES[1], 1702)
    queue = [(h, w)]
    while queue and len(persons) < n:
        husb, wife = queue.pop(0)
        f = len(families)
        families.append((husb, wife, []))
        persons[husb][5].append(f)
        persons[wife][5].append(f)
        for k in range(3):
            if len(persons) >= n:
                break
            sex = "F" if k % 2 else "M"
            c = person(sex, persons[husb][2], persons[husb][3] + 25 + k, f)
            families[f][2].append(c)
            if len(persons) < n:
                other = person("M" if sex == "F" else "F",
                               SURNAMES[len(persons) % len(SURNAMES)], persons[c][3] + 1)
                queue.append((c, other) if sex == "M" else (other, c))
    for husb, wife in queue:  # the last couples, married but childless
        f = len(families)
        families.append((husb, wife, []))
        persons[husb][5].append(f)
        persons[wife][5].append(f)
    out = ["0 HEAD", "1 SOUR Provfil", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED",
           "1 CHAR UTF-8", "1 SUBM @U1@", "0 @U1@ SUBM", "1 NAME Provare"]
    for i, (sex, given, surname, year, famc, fams) in enumerate(persons):
        out += ["0 @I%d@ INDI" % (i + 1), "1 NAME %s /%s/" % (given, surname), "1 SEX " + sex,
                "1 BIRT", "2 DATE %d %s %d" % (1 + i % 28, MONTHS[i % 12], year),
                "2 PLAC Socken %d, Uppland, Sverige" % (i % 50)]
        if year < 1900:
            out += ["1 DEAT", "2 DATE ABT %d" % (year + 60)]
        out += ["1 OCCU " + ["Bonde", "Smed", "Piga", "Dräng", "Klockare"][i % 5],
                "1 NOTE Anteckning om %s %s, född %d. Hon eller han bodde länge i socknen " % (given, surname, year),
                "2 CONC och flyttade sedan.", "2 CONT Ny rad i anteckningen."]
        if famc is not None:
            out.append("1 FAMC @F%d@" % (famc + 1))
        for f in fams:
            out.append("1 FAMS @F%d@" % (f + 1))
    for f, (husb, wife, children) in enumerate(families):
        out += ["0 @F%d@ FAM" % (f + 1), "1 HUSB @I%d@" % (husb + 1), "1 WIFE @I%d@" % (wife + 1),
                "1 MARR", "2 DATE %d" % (persons[husb][3] + 24)]
        out += ["1 CHIL @I%d@" % (c + 1) for c in children]
    out.append("0 TRLR")
    with open(path, "w", encoding="utf-8", newline="\r\n") as fh:
        fh.write("\n".join(out) + "\n")


main()
