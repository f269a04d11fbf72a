create table account (id int, balance int);
insert into account values (1, 100), (2, 50);
update account set balance = balance - 30 where id = 1;
update account set balance = balance + 30 where id = 2;
select id, balance from account order by id;
select sum(balance) from account;
selec 1;
