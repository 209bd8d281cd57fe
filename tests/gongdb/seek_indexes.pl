#!/usr/bin/perl
# Looks every live record of a table up in its NDX indexes the way XBase::Index
# searches: prepare_select_eq descends from the root to the first key not
# below the one sought and fetches on from there.
#
# usage: seek_indexes.pl TABLE.dbf INDEX.ndx:FIELD[:LENGTH]...
#
# The key sought is the record's field, its first LENGTH bytes for a
# character key. Prints "FILE: N found" per index and one line per record
# the search does not reach; exits 1 when there is any.
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf, @indexes) = @ARGV;
my $table = XBase->new($dbf) or die "table: " . XBase->errstr . "\n";
binmode STDOUT;
my $missed = 0;
for my $index_def (@indexes) {
    my ($file, $field, $length) = split /:/, $index_def;
    my $found = 0;
    for my $r (0 .. $table->last_record) {
        my ($deleted, $value) = $table->get_record($r, $field);
        next if $deleted;
        $value = '' unless defined $value;
        $value = substr($value, 0, $length) if defined $length;
        $value =~ s/ +$//;
        my $index = XBase::Index->new($file) or die "$file: " . XBase::Index->errstr . "\n";
        $index->prepare_select_eq($value);
        my $hit = 0;
        while (my ($key, $recno) = $index->fetch) {
            (my $k = $key) =~ s/ +$//;
            last if $index->{'key_type'} ? $k != $value : $k ne $value;
            if ($recno == $r + 1) { $hit = 1; last; }
        }
        if ($hit) { $found++ } else { $missed++; print "$file: record ", $r + 1, " ($field \"$value\") not found\n"; }
    }
    print "$file: $found found\n";
}
exit($missed ? 1 : 0);
