// Part database of the work zone: the main base basepart.bas (layout "12R",
// one record per entity from record 10 on) and its secondary bases 8 to 12
// (points, grids and boxes of the entities), direct record files opened once
// on first use. Record numbers beyond the exact range of a float are kept as
// split integers in two fields.
#pragma once

namespace partmodel {

constexpr int PB_FIELDS = 12;
constexpr int PB_FIRST_ENTITY = 10;
constexpr float PB_MARKER = 99998.0f;  // list and block end marker
constexpr int PB_SPLIT_LIMIT = 5000000;

// Shared state of the database.
struct PartBaseState {
    int mode = 1;       // 1 read only, 3 update
    bool open = false;  // main base
    int unit = 0;
    int count = 0;  // last record number of the main base
    int ntype1 = 0, ntype2 = 0;
    struct Secondary {
        int unit = 0;
        bool open = false;
        int last = 0;  // last record number (bases 8 to 11)
    } sec[5];          // ids 8 to 12
};
extern PartBaseState gbpiece;

// Split integer: v below 5,000,000 as (v, 0), else (-(v div 1000), v mod 1000).
void ent2rel(int v, float& first, float& second);
int rel2ent(float first, float second);

void modbase(int mode);
void ouvbase(int& status);
void crentite(int type, int& number, int& status);
void nument(int n, int& record, int& status);
void lirecb(int n, float* rec, int& status);
void ecrecb(int n, const float* rec, int& status);
// Field k (1-12) of entity n: the real and its rounded value; for k = 10 the
// joined split integer and a real of 0.
void lichamp(int n, int k, int& ivalue, float& rvalue, int& status);
void ecchamp(int n, int k, float value, int& status);
void ecch1012(int n, float first, float second, int& status);

// Getters and setters of single fields.
void lich3(int n, int& v, int& status);
void lich4(int n, int& v, int& status);
void lich5(int n, int& v, int& status);
void lich6(int n, int& v, int& status);
void lich7(int n, float& v, int& status);
void lich8(int n, int& v, int& status);
void lich9(int n, int& v, int& status);
void lich10(int n, int& v, int& status);
void lich11(int n, int& v, int& status);
void ecch3(int n, int v, int& status);
void ecch4(int n, int v, int& status);
void ecch5(int n, int v, int& status);
void ecch6(int n, int v, int& status);
void ecch7(int n, float v, int& status);

// Secondary bases, id 8 to 12.
void ouvbsec(int id, int& status);
void nbbsec(int id, int& count);
void incbsec(int id, int& count);
void unibsec(int id, int& unit);
void ajbsec(int id, float x, float y, float z);
// Starts the list of entity n in base id: a marker, then the entity's field
// points to the record after it.
void debbsec(int n, int id, int& status);
void majbsec(int id);
void libsec3(int id, int n, float& x, float& y, float& z, int& status);
void lidim(int n, float* box, int& status);
void ecdim(int n, const float* box, int& status);
void fermbsec(int id);
void fermbp();
void fermbase();

// Box of the part over the entity boxes, in the calculation frame.
void boitpiece(int mode, float* box);
// Range of field 7 over the entities that take part in boxes.
void zpiece(float& zmin, float& zmax);
void grpch7(int group, float value);
void grpch3(int group, int value);
void grpch3_off(int group);  // value 3
void grpch3_on(int group);   // value 1

void lizone32(int& a, int& b, int& c, int& d);
void eczone32(int a, int b, int c, int d);

// Box of the visible points and grids.
void boitvue(int mode, float* box);
void boitvue1(int n, float* box);

// Closes every base and forgets the state. For tests.
void partbase_reset_for_tests();

}  // namespace partmodel
